#include "documents/BmpDoc.h"

#include "documents/BmpFile.h"
#include "platform/io/InputFile.h"

#include <memory>
#include <new>

void CBmpDoc::ResetState() {
    CFrameDoc::ResetState();
    m_nFrameCount = 1;
    m_frameOffsets[0] = 0;
    m_layout = BmpLayout{};
}

bool CBmpDoc::ReadStructure(const std::string& path) {
    BitmapInfo256 info;
    uint32_t offset = 0;
    if (!ReadBmpLayout(path, info, offset, m_layout))
        return false;
    if (m_layout.plain)
        return ReadBmpStructure(path, m_frameOffsets[0]);
    return ReadLayoutStructure(path);
}

bool CBmpDoc::ReadLayoutStructure(const std::string& path) {
    m_image.hHeader = BlockAlloc(kHeaderBlockSize);
    if (!m_image.hHeader)
        return false;
    BlockLocker<BitmapInfo256> header(m_image.hHeader);
    if (!ReadBmpLayout(path, *header.get(), m_frameOffsets[0], m_layout) || m_layout.plain)
        return false;
    m_image.hBits = BlockAlloc(header->bmiHeader.biSizeImage);
    if (!m_image.hBits)
        return false;
    if (!AllocateWorkHeaders())
        return false;
    TakePicturePalettes(*this, *header.get());
    return true;
}

bool CBmpDoc::LoadFrame(const std::string& path) {
    if (m_nCurFrame != 0)
        return false;
    if (!m_layout.plain)
        return LoadDecodedFrame(path);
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

bool CBmpDoc::LoadDecodedFrame(const std::string& path) {
    LockedFrame frame(m_image);
    if (!frame)
        return false;
    InputFile file;
    if (!file.Open(PathOr(path)) || !file.Seek(m_frameOffsets[0]))
        return false;
    const uint64_t offset = m_frameOffsets[0];
    const uint64_t size = m_layout.dataBytes;
    if (offset > file.Size() || file.Size() - offset < size)
        return false;
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size_t(size)]);
    if (!data || !file.ReadExact(data.get(), size_t(size)))
        return false;
    // The data is checked whole first: a file changed since it was opened leaves the picture as it was.
    const BitmapInfoHeader& picture = frame.Info()->bmiHeader;
    return DecodeBmpPixels(data.get(), m_layout, picture, nullptr) &&
           DecodeBmpPixels(data.get(), m_layout, picture, frame.Bits());
}
