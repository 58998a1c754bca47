#include "documents/BmpDoc.h"

#include "documents/BmpFile.h"
#include "platform/io/InputFile.h"

void CBmpDoc::ResetState() {
    CFrameDoc::ResetState();
    m_nFrameCount = 1;
    m_frameOffsets[0] = 0;
}

Status CBmpDoc::ReadStructure(const std::string& path) {
    return ReadBmpStructure(path, m_frameOffsets[0]);
}

Status CBmpDoc::LoadFrame(const std::string& path) {
    if (m_nCurFrame != 0)
        return Status(StatusCode::Refused, "a BMP file has one frame");
    LockedFrame frame(m_image);
    if (!frame)
        return Status(StatusCode::Refused, "no picture");
    InputFile file;
    if (Status status = file.Open(PathOr(path)); !status)
        return status;
    // A file cut since it was opened leaves the picture as it was.
    const size_t size = frame.Info()->bmiHeader.biSizeImage;
    const uint64_t offset = m_frameOffsets[0];
    if (offset > file.Size() || file.Size() - offset < size)
        return Status(StatusCode::Truncated, "the file ends before the picture's rows");
    if (!file.Seek(offset) || !file.ReadExact(frame.Bits(), size))
        return Status(StatusCode::ReadFailed, "the picture's rows cannot be read");
    return Status::Ok();
}
