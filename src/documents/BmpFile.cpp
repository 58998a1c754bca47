/*
 * Reads plain uncompressed BMP headers and prepares a document's picture for them.
 * ReadBmpStructure allocates the header block and lets ReadBmpHeaderBlock fill it; TakeBmpPicture
 * then allocates the pixel block and the work headers and sets the palettes. TakeBmpPicture also
 * serves headers made by another reader, so it needs biSizeImage to be computed already. No pixel
 * rows are read here.
 */
#include "documents/BmpFile.h"

#include "documents/FrameDoc.h"
#include "documents/Palette.h"
#include "platform/io/InputFile.h"
#include "platform/io/LittleEndian.h"
#include "platform/io/OutputError.h"
#include "platform/raster/PictureLimits.h"

#include <cstring>

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;

Status NotBmp() {
    return Status(StatusCode::WrongFormat, "not a BMP file");
}

// Checked before anything is allocated.
Status CheckReadable(const uint8_t* fileHeader, const BitmapInfoHeader& info, uint64_t fileSize) {
    // The signature comes first, so a file of another type is reported as no BMP rather than by
    // what its bytes would mean as header fields.
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M')
        return NotBmp();
    if (info.biSize != kInfoHeaderSize)
        return Status(StatusCode::Unsupported, "a BMP header other than the 40-byte one");
    if (info.biCompression != BI_RGB)
        return Status(StatusCode::Unsupported, "a compressed BMP file");
    if (!IsSupportedBitCount(info.biBitCount))
        return Status(StatusCode::Unsupported, "a BMP depth of " + std::to_string(info.biBitCount) + " bits");
    if (info.biWidth <= 0 || info.biHeight <= 0)
        return Status(StatusCode::Unsupported, "an empty or top-down BMP picture");
    if (!WithinPictureLimits(info.biWidth, info.biHeight, kBmpLimits)) {
        NoteOutputError(OutputError::TooLarge);
        return Status(StatusCode::TooLarge, "the picture is too large");
    }
    const uint64_t imageSize = DibImageSize(info.biWidth, info.biHeight, info.biBitCount);
    const uint64_t offset = GetLE32(fileHeader + 10);
    if (imageSize == 0 || imageSize > kMaxBlockBytes)
        return Status(StatusCode::TooLarge, "the picture is too large");
    // A 2x2 picture at 24 bits takes two rows of 8 bytes, so with offset 54 the file needs 70
    // bytes. The offset is tested first to keep the subtraction from wrapping.
    if (offset > fileSize || imageSize > fileSize - offset)
        return Status(StatusCode::Truncated, "the file ends before the picture's rows");
    return Status::Ok();
}

} // namespace

Status ReadBmpHeaderBlock(const std::string& path, BitmapInfo256& info, uint32_t& pixelOffset) {
    InputFile file;
    if (Status status = file.Open(path); !status)
        return status;
    uint8_t fileHeader[kFileHeaderSize];
    // Fewer than two bytes cannot hold the signature, so the size is tested before the bytes are
    // compared.
    if (!file.ReadExact(fileHeader, sizeof fileHeader))
        return file.Size() >= 2 && fileHeader[0] == 'B' && fileHeader[1] == 'M'
                   ? Status(StatusCode::Truncated, "the file ends inside the BMP header")
                   : NotBmp();
    uint8_t block[kHeaderBlockSize] = {};
    // Only the 40 info bytes are required. A 1x1 picture at 24 bits can make a 58-byte file: 44
    // bytes arrive here and the rest of the block stays zero.
    if (file.Read(block, sizeof block) < kInfoHeaderSize)
        return fileHeader[0] == 'B' && fileHeader[1] == 'M'
                   ? Status(StatusCode::Truncated, "the file ends inside the BMP header")
                   : NotBmp();
    BitmapInfo256 read;
    std::memcpy(static_cast<void*>(&read), block, sizeof block);
    if (Status status = CheckReadable(fileHeader, read.bmiHeader, file.Size()); !status)
        return status;
    // Replaces the file's own biSizeImage, which may be zero in an uncompressed file; the pixel
    // block's size and the length LoadFrame reads both come from it.
    if (!ComputeSizeImage(read.bmiHeader))
        return Status(StatusCode::TooLarge, "the picture is too large");
    // Set only after every check, so a refused file leaves the caller's values as they were.
    info = read;
    pixelOffset = GetLE32(fileHeader + 10);
    return Status::Ok();
}

// m_pOutHeader must already point to a header; TakeBmpPicture calls this only after
// AllocateWorkHeaders has succeeded.
void TakePicturePalettes(FrameDocState& state, const BitmapInfo256& info) {
    if (info.bmiHeader.biBitCount <= 8) {
        std::memcpy(state.m_pOutHeader->bmiColors, info.bmiColors, sizeof(Palette));
    } else {
        BuildPaletteByMode(state.m_pOutHeader->bmiColors, state.m_dwFlags);
    }
    std::memcpy(state.m_outputPalette, state.m_pOutHeader->bmiColors, sizeof(Palette));
}

Status CFrameDoc::ReadBmpStructure(const std::string& file, uint32_t& pixelOffset) {
    m_image.hHeader = BlockAlloc(kHeaderBlockSize);
    if (!m_image.hHeader)
        return NoMemoryStatus();
    BlockLocker<BitmapInfo256> header(m_image.hHeader);
    PresetHeader(header->bmiHeader);
    if (Status status = ReadBmpHeaderBlock(file, *header.get(), pixelOffset); !status)
        return status;
    return TakeBmpPicture(*header.get());
}

Status CFrameDoc::TakeBmpPicture(const BitmapInfo256& info) {
    m_image.hBits = BlockAlloc(info.bmiHeader.biSizeImage);
    if (!m_image.hBits)
        return NoMemoryStatus();
    if (Status status = AllocateWorkHeaders(); !status)
        return status;
    TakePicturePalettes(*this, info);
    return Status::Ok();
}
