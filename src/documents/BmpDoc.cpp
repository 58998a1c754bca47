#include "documents/BmpDoc.h"

#include "documents/BmpFile.h"
#include "platform/io/InputFile.h"

void CBmpDoc::ResetState() {
    CFrameDoc::ResetState();
    m_nFrameCount = 1;
    m_frameOffsets[0] = 0;
}

bool CBmpDoc::ReadStructure(const std::string& path) {
    return ReadBmpStructure(path, m_frameOffsets[0]);
}

bool CBmpDoc::LoadFrame(const std::string& path) {
    if (m_nCurFrame != 0)
        return false;
    LockedFrame frame(m_image);
    if (!frame)
        return false;
    InputFile file;
    if (!file.Open(PathOr(path)) || !file.Seek(m_frameOffsets[0]))
        return false;
    // A file cut since it was opened leaves the picture as it was.
    const size_t size = frame.Info()->bmiHeader.biSizeImage;
    const uint64_t offset = m_frameOffsets[0];
    if (offset > file.Size() || file.Size() - offset < size)
        return false;
    return file.ReadExact(frame.Bits(), size);
}
