#include "documents/BmpFile.h"

#include "documents/FrameDoc.h"
#include "output/Palette.h"
#include "platform/io/InputFile.h"
#include "platform/io/LittleEndian.h"
#include "platform/io/OutputError.h"
#include "platform/raster/PictureLimits.h"

#include <cstring>

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;

// Checked before anything is allocated.
bool IsReadable(const uint8_t* fileHeader, const BitmapInfoHeader& info, uint64_t fileSize) {
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M')
        return false;
    if (info.biSize != kInfoHeaderSize || info.biCompression != BI_RGB ||
        !IsSupportedBitCount(info.biBitCount))
        return false;
    if (info.biWidth <= 0 || info.biHeight <= 0)
        return false;
    if (!WithinPictureLimits(info.biWidth, info.biHeight, kBmpLimits)) {
        NoteOutputError(OutputError::TooLarge);
        return false;
    }
    const uint64_t imageSize = DibImageSize(info.biWidth, info.biHeight, info.biBitCount);
    const uint64_t offset = GetLE32(fileHeader + 10);
    return imageSize != 0 && imageSize <= kMaxBlockBytes && offset <= fileSize &&
           imageSize <= fileSize - offset;
}

} // namespace

bool ReadBmpHeaderBlock(const std::string& path, BitmapInfo256& info, uint32_t& pixelOffset) {
    InputFile file;
    if (!file.Open(path))
        return false;
    uint8_t fileHeader[kFileHeaderSize];
    if (!file.ReadExact(fileHeader, sizeof fileHeader))
        return false;
    uint8_t block[kHeaderBlockSize] = {};
    if (file.Read(block, sizeof block) < kInfoHeaderSize)
        return false;
    BitmapInfo256 read;
    std::memcpy(static_cast<void*>(&read), block, sizeof block);
    if (!IsReadable(fileHeader, read.bmiHeader, file.Size()) || !ComputeSizeImage(read.bmiHeader))
        return false;
    info = read;
    pixelOffset = GetLE32(fileHeader + 10);
    return true;
}

void TakePicturePalettes(FrameDocState& state, const BitmapInfo256& info) {
    if (info.bmiHeader.biBitCount <= 8) {
        std::memcpy(state.m_pOutHeader->bmiColors, info.bmiColors, sizeof(Palette));
    } else {
        BuildPaletteByMode(state.m_pOutHeader->bmiColors, state.m_dwFlags);
    }
    std::memcpy(state.m_outputPalette, state.m_pOutHeader->bmiColors, sizeof(Palette));
}

bool CFrameDoc::ReadBmpStructure(const std::string& file, uint32_t& pixelOffset) {
    m_image.hHeader = BlockAlloc(kHeaderBlockSize);
    if (!m_image.hHeader)
        return false;
    BlockLocker<BitmapInfo256> header(m_image.hHeader);
    PresetHeader(header->bmiHeader);
    if (!ReadBmpHeaderBlock(file, *header.get(), pixelOffset))
        return false;
    m_image.hBits = BlockAlloc(header->bmiHeader.biSizeImage);
    if (!m_image.hBits)
        return false;
    if (!AllocateWorkHeaders())
        return false;
    TakePicturePalettes(*this, *header.get());
    return true;
}
