#include "documents/BmpDoc.h"

#include "output/Palette.h"
#include "platform/io/InputFile.h"
#include "platform/io/LittleEndian.h"

#include <cstring>

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;

// Files this reading would misinterpret are refused: no "BM", an info header other than the
// 40-byte one, compression, an unknown depth, rows stored top-down, an empty picture, or pixel rows
// that the file does not hold. Checked before anything is allocated.
bool IsReadable(const uint8_t* fileHeader, const BitmapInfoHeader& info, uint64_t fileSize) {
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M')
        return false;
    if (info.biSize != kInfoHeaderSize || info.biCompression != BI_RGB ||
        !IsSupportedBitCount(info.biBitCount))
        return false;
    if (info.biWidth <= 0 || info.biHeight <= 0)
        return false;
    const uint64_t imageSize = DibImageSize(info.biWidth, info.biHeight, info.biBitCount);
    const uint64_t offset = GetLE32(fileHeader + 10);
    return imageSize != 0 && imageSize <= kMaxBlockBytes && offset <= fileSize &&
           imageSize <= fileSize - offset;
}

} // namespace

void CBmpDoc::ResetState() {
    CFrameDoc::ResetState();
    m_nFrameCount = 1;
    m_frameOffsets[0] = 0;
}

bool CBmpDoc::ReadStructure(const std::string& path) {
    m_image.hHeader = BlockAlloc(kHeaderBlockSize);
    if (!m_image.hHeader)
        return false;
    BlockLocker<BitmapInfo256> header(m_image.hHeader);
    PresetHeader(header->bmiHeader);

    InputFile file;
    if (!file.Open(path))
        return false;
    uint8_t fileHeader[kFileHeaderSize];
    if (!file.ReadExact(fileHeader, sizeof fileHeader))
        return false;
    m_frameOffsets[0] = GetLE32(fileHeader + 10);

    // The info header and the 1024 bytes behind it are taken as they stand; a shorter colour
    // table leaves the bytes that follow it in the rest of the table, and what lies past the end of
    // a short file stays zero.
    uint8_t block[kHeaderBlockSize] = {};
    if (file.Read(block, sizeof block) < kInfoHeaderSize)
        return false;
    BitmapInfo256 info;
    std::memcpy(static_cast<void*>(&info), block, sizeof block);
    if (!IsReadable(fileHeader, info.bmiHeader, file.Size()))
        return false;
    *header.get() = info;
    if (!ComputeSizeImage(header->bmiHeader))
        return false;

    m_image.hBits = BlockAlloc(header->bmiHeader.biSizeImage);
    if (!m_image.hBits)
        return false;
    if (!AllocateWorkHeaders())
        return false;

    if (header->bmiHeader.biBitCount <= 8) {
        std::memcpy(m_pOutHeader->bmiColors, header->bmiColors, sizeof(Palette));
    } else {
        BuildPaletteByMode(m_pOutHeader->bmiColors, m_dwFlags);
    }
    std::memcpy(m_outputPalette, m_pOutHeader->bmiColors, sizeof(Palette));
    return true;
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
    const size_t size = frame.Info()->bmiHeader.biSizeImage;
    return file.ReadExact(frame.Bits(), size);
}
