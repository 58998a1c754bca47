/*
 * Opens a BMP file as a one-frame document and loads its pixels. ReadStructure sorts the file by
 * layout: a plain one goes to the shared uncompressed reader, any other to ReadLayoutStructure,
 * and both prepare the picture's blocks, header and pixel offset without reading pixels. LoadFrame
 * fills the pixels later, straight from the file or through the decoder, as m_layout says. It
 * needs a ReadStructure that succeeded, and it checks the file's size again because the file may
 * have changed in between.
 */
#include "documents/BmpDoc.h"

#include "documents/BmpFile.h"
#include "platform/io/InputFile.h"

#include <memory>
#include <new>

namespace {

// Why a file's layout was refused: a file that is no BMP or ends early says so; any other refusal
// is a layout that is not read or is damaged.
Status LayoutFailure(const std::string& path) {
    BitmapInfo256 info;
    uint32_t offset = 0;
    // ReadBmpLayout only answers yes or no, so the plain reader goes over the file again for a
    // more exact status. A missing file keeps its own code, while a compressed one gets the
    // general message below.
    Status plain = ReadBmpHeaderBlock(path, info, offset);
    if (!plain && (plain.Code() == StatusCode::WrongFormat || plain.Code() == StatusCode::Truncated ||
                   plain.Code() == StatusCode::NotFound || plain.Code() == StatusCode::IsFolder ||
                   plain.Code() == StatusCode::NoAccess))
        return plain;
    return Status(StatusCode::Unsupported, "a BMP layout the program does not read, or a damaged one");
}

} // namespace

void CBmpDoc::ResetState() {
    // The base resets first, so the values set here stand whatever it assigns.
    CFrameDoc::ResetState();
    m_nFrameCount = 1;
    m_frameOffsets[0] = 0;
    m_layout = BmpLayout{};
}

Status CBmpDoc::ReadStructure(const std::string& path) {
    BitmapInfo256 info;
    uint32_t offset = 0;
    if (!ReadBmpLayout(path, info, offset, m_layout))
        return LayoutFailure(path);
    if (m_layout.plain)
        return ReadBmpStructure(path, m_frameOffsets[0]);
    return ReadLayoutStructure(path);
}

Status CBmpDoc::ReadLayoutStructure(const std::string& path) {
    m_image.hHeader = BlockAlloc(kHeaderBlockSize);
    if (!m_image.hHeader)
        return NoMemoryStatus();
    BlockLocker<BitmapInfo256> header(m_image.hHeader);
    // The first reading went into a local header; this one fills the picture's own block. A file
    // that has become plain in between is refused, because a plain layout leaves the header
    // unfilled.
    if (!ReadBmpLayout(path, *header.get(), m_frameOffsets[0], m_layout) || m_layout.plain)
        return LayoutFailure(path);
    return TakeBmpPicture(*header.get());
}

Status CBmpDoc::LoadFrame(const std::string& path) {
    if (m_nCurFrame != 0)
        return Status(StatusCode::Refused, "a BMP file has one frame");
    if (!m_layout.plain)
        return LoadDecodedFrame(path);
    LockedFrame frame(m_image);
    if (!frame)
        return Status(StatusCode::Refused, "no picture");
    InputFile file;
    if (Status status = file.Open(PathOr(path)); !status)
        return status;
    // A file cut since it was opened leaves the picture as it was.
    const size_t size = frame.Info()->bmiHeader.biSizeImage;
    const uint64_t offset = m_frameOffsets[0];
    // The offset is compared first because the unsigned subtraction would wrap: a 100-byte file
    // with offset 120 would give a huge number, not -20.
    if (offset > file.Size() || file.Size() - offset < size)
        return Status(StatusCode::Truncated, "the file ends before the picture's rows");
    if (!file.Seek(offset) || !file.ReadExact(frame.Bits(), size))
        return Status(StatusCode::ReadFailed, "the picture's rows cannot be read");
    return Status::Ok();
}

Status CBmpDoc::LoadDecodedFrame(const std::string& path) {
    LockedFrame frame(m_image);
    if (!frame)
        return Status(StatusCode::Refused, "no picture");
    InputFile file;
    if (Status status = file.Open(PathOr(path)); !status)
        return status;
    if (!file.Seek(m_frameOffsets[0]))
        return Status(StatusCode::ReadFailed, "the picture's data cannot be read");
    const uint64_t offset = m_frameOffsets[0];
    const uint64_t size = m_layout.dataBytes;
    if (offset > file.Size() || file.Size() - offset < size)
        return Status(StatusCode::Truncated, "the file ends before the picture's data");
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size_t(size)]);
    if (!data)
        return NoMemoryStatus();
    if (!file.ReadExact(data.get(), size_t(size)))
        return Status(StatusCode::ReadFailed, "the picture's data cannot be read");
    // The data is checked whole first: a file changed since it was opened leaves the picture as it was.
    const BitmapInfoHeader& picture = frame.Info()->bmiHeader;
    // With null bits run-length data is walked in full, while row data passes at once, its size
    // having been checked above.
    if (!DecodeBmpPixels(data.get(), m_layout, picture, nullptr) ||
        !DecodeBmpPixels(data.get(), m_layout, picture, frame.Bits()))
        return Status(StatusCode::Damaged, "the picture's data does not decode");
    return Status::Ok();
}
