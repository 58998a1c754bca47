/*
 * Recognises BMP layouts and turns their pixel data into bottom-up rows. ReadBmpLayout reads the
 * headers, decides how the pixels are coded and which depth the picture gets, and checks sizes and
 * offsets against the file. DecodeBmpPixels later works on the loaded data alone, guided by that
 * layout and picture header, so all three must belong to the same file. Row data is copied or
 * converted to 24 bits; run-length data is replayed command by command.
 */
#include "documents/BmpLayout.h"

#include "platform/io/InputFile.h"
#include "platform/io/LittleEndian.h"
#include "platform/raster/MovableMemory.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kOs2HeaderSize = 64;
constexpr uint32_t kLargestHeaderSize = 124;

constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;
constexpr uint32_t BI_ALPHABITFIELDS = 6;

// A run-length picture may be far larger than its data (a line end skips a row, a delta up to 255
// rows); beyond this many picture bytes for each byte of data it is refused.
constexpr uint64_t kRlePictureBytesPerDataByte = 256;
// Up to this size the ratio does not matter, so a large blank picture made of a few bytes still
// opens. With 100,000 bytes of data the ratio allows 25,600,000 picture bytes, more than these
// 16,777,216.
constexpr uint64_t kRlePictureAlwaysAllowed = uint64_t(16) << 20;

// ReadBmpLayout relies on this list for its header buffer: no size is above 124, and none is so
// small that headerSize - 4 would wrap.
bool IsKnownHeaderSize(uint32_t size) {
    switch (size) {
    case 12:
    case 40:
    case 52:
    case 56:
    case 64:
    case 108:
    case 124:
        return true;
    default:
        return false;
    }
}

// A non-empty run of set bits within the pixel's depth.
bool TakeChannel(uint32_t mask, uint16_t bitCount, BmpChannel& channel) {
    if (mask == 0 || (bitCount < 32 && (mask >> bitCount) != 0))
        return false;
    const uint32_t shift = uint32_t(std::countr_zero(mask));
    const uint32_t bits = uint32_t(std::popcount(mask));
    // Moved down to bit 0, an unbroken run of n bits equals 2^n - 1. Mask 0x7C00 has shift 10 and
    // 5 bits and gives 31, which passes; mask 5 has 2 bits but is not 3, so its gap is refused.
    if ((mask >> shift) != (bits == 32 ? UINT32_MAX : (uint32_t(1) << bits) - 1))
        return false;
    channel = BmpChannel{shift, bits};
    return true;
}

bool ChannelsAre(const BmpChannel* c, uint32_t redShift, uint32_t greenShift, uint32_t blueShift,
                 uint32_t bits) {
    return c[0].shift == redShift && c[1].shift == greenShift && c[2].shift == blueShift &&
           c[0].bits == bits && c[1].bits == bits && c[2].bits == bits;
}

// The masks of a bit-field picture: inside the header from 52 bytes on, else behind it.
bool TakeMasks(const uint8_t* masks, size_t count, uint16_t bitCount, BmpLayout& layout) {
    if (bitCount != 16 && bitCount != 32)
        return false;
    uint32_t used = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t mask = GetLE32(masks + 4 * i);
        if ((used & mask) != 0)
            return false;
        used |= mask;
        // A fourth mask, the alpha one, is only checked for overlap: it may be zero, and it is not
        // kept.
        if (i < 3 && !TakeChannel(mask, bitCount, layout.channels[i]))
            return false;
    }
    return true;
}

// A bit-field picture keeps 16 or 32 bits only where the file's pixels already have the picture's
// own arrangement. A conversion therefore always changes the depth, which is how DecodeRows
// recognises it. Masks of 5-6-5 bits, for example, give 24.
uint16_t PictureBitCount(const BmpLayout& layout) {
    switch (layout.coding) {
    case BmpCoding::Rle8:
        return 8;
    case BmpCoding::Rle4:
        return 4;
    case BmpCoding::BitFields:
        if (layout.fileBitCount == 16 && ChannelsAre(layout.channels, 10, 5, 0, 5))
            return 16;
        if (layout.fileBitCount == 32 && ChannelsAre(layout.channels, 16, 8, 0, 8))
            return 32;
        return 24;
    case BmpCoding::Rows:
        break;
    }
    return layout.fileBitCount;
}

// A channel's value widened to eight bits by repeating its bits; a wider one is rounded to eight.
uint8_t ScaleChannel(uint32_t pixel, const BmpChannel& channel) {
    const uint32_t value =
        (pixel >> channel.shift) & (channel.bits >= 32 ? UINT32_MAX : (1u << channel.bits) - 1);
    if (channel.bits == 8)
        return uint8_t(value);
    // Ten bits with value 512 give (512 * 255 + 511) / 1023 = 128. The product is formed in 64
    // bits because a wide channel would overflow 32.
    if (channel.bits > 8) {
        const uint64_t largest = (uint64_t(1) << channel.bits) - 1;
        return uint8_t((uint64_t(value) * 255 + largest / 2) / largest);
    }
    uint32_t wide = 0;
    uint32_t filled = 0;
    // Five bits with value 19 (10011) become 1001110011 after two rounds, and dropping the lowest
    // two bits leaves 156; the largest value, 31, gives 255. The loop would not end for a width of
    // 0, but TakeChannel refuses empty masks.
    while (filled < 8) {
        wide = (wide << channel.bits) | value;
        filled += channel.bits;
    }
    return uint8_t(wide >> (filled - 8));
}

void ConvertBitFieldRow(const uint8_t* src, int32_t width, const BmpLayout& layout, uint8_t* out) {
    const bool wide = layout.fileBitCount == 32;
    for (int32_t x = 0; x < width; ++x) {
        const uint32_t pixel = wide ? GetLE32(src + 4 * size_t(x)) : GetLE16(src + 2 * size_t(x));
        uint8_t* p = out + 3 * size_t(x);
        p[0] = ScaleChannel(pixel, layout.channels[2]);
        p[1] = ScaleChannel(pixel, layout.channels[1]);
        p[2] = ScaleChannel(pixel, layout.channels[0]);
    }
}

bool DecodeRows(const uint8_t* data, const BmpLayout& layout, const BitmapInfoHeader& picture,
                uint8_t* bits) {
    // Any bytes make valid rows, so there is nothing to check beyond the size, which is the
    // caller's part.
    if (!bits)
        return true;
    const int32_t width = picture.biWidth;
    const int32_t height = picture.biHeight;
    // Rows are padded to four bytes at both depths: at width 3 a 16-bit file row takes 8 bytes and
    // a 24-bit picture row 12.
    const size_t fileRowBytes = size_t(DibRowBytes(width, layout.fileBitCount));
    const size_t rowBytes = size_t(DibRowBytes(width, picture.biBitCount));
    const bool convert = picture.biBitCount != layout.fileBitCount;
    for (int32_t r = 0; r < height; ++r) {
        const uint8_t* src = data + size_t(r) * fileRowBytes;
        // In a top-down file of height 3, file row 0 goes to picture row 2.
        uint8_t* out = bits + size_t(layout.topDown ? height - 1 - r : r) * rowBytes;
        if (convert) {
            // The conversion writes three bytes for each pixel and does not touch the padding, so
            // the row is zeroed first.
            std::memset(out, 0, rowBytes);
            ConvertBitFieldRow(src, width, layout, out);
        } else {
            std::memcpy(out, src, rowBytes);
        }
    }
    return true;
}

// Run-length data, rows from the bottom as the picture holds them.
bool DecodeRle(const uint8_t* data, size_t size, bool fourBits, const BitmapInfoHeader& picture,
               uint8_t* bits) {
    // Encoders may fill a row up to its padded end; pixels there are dropped, beyond it is an error.
    const uint64_t width = uint64_t(picture.biWidth);
    const uint64_t height = uint64_t(picture.biHeight);
    const size_t rowBytes = size_t(DibRowBytes(picture.biWidth, picture.biBitCount));
    const uint64_t rowEnd = fourBits ? 2 * uint64_t(rowBytes) : uint64_t(rowBytes);
    if (bits)
        std::memset(bits, 0, rowBytes * size_t(height));
    auto put = [&](uint64_t x, uint64_t y, uint8_t index) {
        // Drops pixels that fall in the row's padding. y is not tested here: callers must have
        // compared it with the height.
        if (!bits || x >= width)
            return;
        uint8_t* row = bits + size_t(y) * rowBytes;
        if (!fourBits) {
            row[x] = index;
        } else {
            uint8_t& b = row[x >> 1];
            b = (x & 1) ? uint8_t((b & 0xF0) | (index & 0x0F)) : uint8_t((b & 0x0F) | (index << 4));
        }
    };
    uint64_t x = 0;
    uint64_t y = 0;
    size_t pos = 0;
    // pos never passes size, so the subtraction cannot wrap. A single byte left over ends the
    // loop.
    while (size - pos >= 2) {
        const uint8_t count = data[pos];
        const uint8_t value = data[pos + 1];
        pos += 2;
        if (count != 0) {
            if (y >= height || x + count > rowEnd)
                return false;
            // At 4 bits a run alternates the two halves of its byte: count 5 with value 0x12 gives
            // 1, 2, 1, 2, 1.
            for (uint64_t i = 0; i < count; ++i)
                put(x + i, y, fourBits ? uint8_t((i & 1) ? value & 0x0F : value >> 4) : value);
            x += count;
            continue;
        }
        if (value == 0) { // end of line
            // After the last row's end y equals height. An end of picture may still follow, but
            // another line end or more pixels fail.
            if (y >= height)
                return false;
            x = 0;
            ++y;
        } else if (value == 1) { // end of picture
            return true;
        } else if (value == 2) { // delta
            if (size - pos < 2)
                return false;
            const uint64_t dx = data[pos];
            const uint64_t dy = data[pos + 1];
            pos += 2;
            if (x + dx > rowEnd || y + dy > height)
                return false;
            x += dx;
            y += dy;
        } else { // literal pixels, padded to a whole 16-bit word
            // Five literal pixels at 4 bits take 3 bytes, padded to 4. Only the 3 are required
            // below, so data that stops before its last padding byte is still accepted.
            const size_t bytes = fourBits ? (size_t(value) + 1) / 2 : value;
            const size_t padded = (bytes + 1) & ~size_t(1);
            if (y >= height || x + value > rowEnd || size - pos < bytes)
                return false;
            for (uint64_t i = 0; i < value; ++i) {
                const uint8_t byte = data[pos + size_t(fourBits ? i / 2 : i)];
                put(x + i, y, fourBits ? uint8_t((i & 1) ? byte & 0x0F : byte >> 4) : byte);
            }
            x += value;
            pos += std::min(padded, size - pos);
        }
    }
    return true;
}

} // namespace

bool ReadBmpLayout(const std::string& path, BitmapInfo256& info, uint32_t& pixelOffset, BmpLayout& layout) {
    InputFile file;
    if (!file.Open(path))
        return false;
    uint8_t fileHeader[kFileHeaderSize];
    uint8_t header[kLargestHeaderSize + 16] = {};
    if (!file.ReadExact(fileHeader, sizeof fileHeader) || fileHeader[0] != 'B' || fileHeader[1] != 'M' ||
        !file.ReadExact(header, 4))
        return false;
    const uint32_t headerSize = GetLE32(header);
    if (!IsKnownHeaderSize(headerSize) || !file.ReadExact(header + 4, headerSize - 4))
        return false;
    const uint64_t fileSize = file.Size();
    const uint32_t offset = GetLE32(fileHeader + 10);

    BmpLayout read;
    int64_t width = 0;
    int64_t height = 0;
    uint32_t compression = BI_RGB;
    uint32_t colorsUsed = 0;
    BitmapInfoHeader picture;
    if (headerSize == kCoreHeaderSize) {
        width = GetLE16(header + 4);
        height = GetLE16(header + 6);
        read.fileBitCount = GetLE16(header + 10);
    } else {
        width = int32_t(GetLE32(header + 4));
        height = int32_t(GetLE32(header + 8));
        read.fileBitCount = GetLE16(header + 14);
        compression = GetLE32(header + 16);
        picture.biXPelsPerMeter = int32_t(GetLE32(header + 24));
        picture.biYPelsPerMeter = int32_t(GetLE32(header + 28));
        colorsUsed = GetLE32(header + 32);
    }
    // The plain layout is read by the reading of uncompressed files, with its own checks.
    if (headerSize == kInfoHeaderSize && compression == BI_RGB && height > 0) {
        layout = BmpLayout{};
        layout.plain = true;
        return true;
    }
    // A height of INT32_MIN is refused because its positive value does not fit the picture's
    // 32-bit biHeight.
    if (!IsSupportedBitCount(read.fileBitCount) || width <= 0 || height == 0 || height == INT32_MIN)
        return false;
    read.topDown = height < 0;
    height = height < 0 ? -height : height;

    // Where the colour table starts: behind the header and, for a 40-byte header, its masks.
    uint64_t tableStart = kFileHeaderSize + headerSize;
    switch (compression) {
    case BI_RGB:
        read.coding = BmpCoding::Rows;
        break;
    case BI_RLE8:
    case BI_RLE4:
        read.coding = compression == BI_RLE8 ? BmpCoding::Rle8 : BmpCoding::Rle4;
        if (read.fileBitCount != (compression == BI_RLE8 ? 8 : 4) || read.topDown)
            return false;
        break;
    case BI_BITFIELDS:
    case BI_ALPHABITFIELDS: {
        if (headerSize == kCoreHeaderSize || headerSize == kOs2HeaderSize)
            return false; // another coding in these headers
        read.coding = BmpCoding::BitFields;
        const size_t maskCount = compression == BI_ALPHABITFIELDS ? 4 : 3;
        const uint8_t* masks = header + kInfoHeaderSize;
        // Masks behind a 40-byte header are read to the place where longer headers keep theirs, so
        // one pointer serves both. Three masks move the table's start from 54 to 66.
        if (headerSize == kInfoHeaderSize) {
            if (!file.ReadExact(header + kInfoHeaderSize, 4 * maskCount))
                return false;
            tableStart += 4 * maskCount;
        }
        // From 56 bytes on the header has an alpha mask too, which is checked for overlap even
        // when the compression is BI_BITFIELDS.
        const size_t inHeader = headerSize >= 56 ? 4 : 3;
        if (!TakeMasks(masks, headerSize == kInfoHeaderSize ? maskCount : std::max(maskCount, inHeader),
                       read.fileBitCount, read))
            return false;
        break;
    }
    default: // JPEG, PNG and codings of other systems
        return false;
    }

    picture.biWidth = int32_t(width);
    picture.biHeight = int32_t(height);
    picture.biBitCount = PictureBitCount(read);
    if (!ComputeSizeImage(picture) || picture.biSizeImage == 0 || picture.biSizeImage > kMaxBlockBytes)
        return false;
    // Pixels may not begin inside the headers or masks; this also keeps offset - tableStart below
    // from wrapping.
    if (offset > fileSize || offset < tableStart)
        return false;
    const uint64_t available = fileSize - offset;
    if (read.coding == BmpCoding::Rle8 || read.coding == BmpCoding::Rle4) {
        // A stated size of 0 counts as not given: everything from the pixel offset to the file's
        // end is then taken as data.
        const uint32_t stated = headerSize == kCoreHeaderSize ? 0 : GetLE32(header + 20);
        if (stated > available)
            return false;
        read.dataBytes = stated != 0 ? stated : available;
        if (read.dataBytes == 0 ||
            picture.biSizeImage >
                std::max(kRlePictureAlwaysAllowed, read.dataBytes * kRlePictureBytesPerDataByte))
            return false;
    } else {
        // Measured at the file's depth, since these are the bytes DecodeRows reads; biSizeImage
        // above is at the picture's depth.
        read.dataBytes = DibImageSize(width, height, read.fileBitCount);
        if (read.dataBytes == 0 || read.dataBytes > available || read.dataBytes > kMaxBlockBytes)
            return false;
    }

    // The colour table of an indexed picture; a deeper picture's own table is not used.
    Palette colors = {};
    if (read.fileBitCount <= 8) {
        const size_t entrySize = headerSize == kCoreHeaderSize ? 3 : 4;
        const uint32_t full = uint32_t(1) << read.fileBitCount;
        if (colorsUsed > uint32_t(kPaletteEntries))
            return false;
        // A 4-bit file with a 40-byte header, no stated count and its pixels at offset 94 has room
        // for (94 - 54) / 4 = 10 of its 16 entries; the other six stay zero.
        uint64_t count = colorsUsed != 0 ? std::min(colorsUsed, full) : full;
        count = std::min<uint64_t>(count, (offset - tableStart) / entrySize);
        uint8_t table[4 * kPaletteEntries];
        if (!file.Seek(tableStart) || !file.ReadExact(table, size_t(count) * entrySize))
            return false;
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* e = table + i * entrySize;
            colors[i] = RgbQuad{e[0], e[1], e[2], 0};
        }
    }

    // The results are written only after every check, so a refused file leaves the caller's values
    // unchanged.
    PresetHeader(info.bmiHeader);
    info.bmiHeader = picture;
    std::memcpy(info.bmiColors, colors, sizeof(Palette));
    pixelOffset = offset;
    layout = read;
    return true;
}

// data must hold layout.dataBytes bytes, and bits, when given, room for all rows of the picture.
bool DecodeBmpPixels(const uint8_t* data, const BmpLayout& layout, const BitmapInfoHeader& picture,
                     uint8_t* bits) {
    switch (layout.coding) {
    case BmpCoding::Rle8:
    case BmpCoding::Rle4:
        return DecodeRle(data, size_t(layout.dataBytes), layout.coding == BmpCoding::Rle4, picture, bits);
    case BmpCoding::Rows:
    case BmpCoding::BitFields:
        break;
    }
    return DecodeRows(data, layout, picture, bits);
}
