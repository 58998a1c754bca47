#pragma once

#include <cstddef>
#include <cstdint>

// In-memory layout of a packed device-independent bitmap: a 40-byte info header followed by a
// colour table of 256 entries. The layout matches the BMP file format, so a header block can be
// copied to and from a file as it stands (little-endian machines).

struct RgbQuad {
    uint8_t rgbBlue = 0;
    uint8_t rgbGreen = 0;
    uint8_t rgbRed = 0;
    uint8_t rgbReserved = 0;

    friend bool operator==(const RgbQuad&, const RgbQuad&) = default;
};
static_assert(sizeof(RgbQuad) == 4);

struct BitmapInfoHeader {
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 8;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

constexpr uint32_t BI_RGB = 0;
constexpr int kPaletteEntries = 256;

// The 1064-byte header block of every picture and surface.
struct BitmapInfo256 {
    BitmapInfoHeader bmiHeader;
    RgbQuad bmiColors[kPaletteEntries];
};
static_assert(sizeof(BitmapInfo256) == 1064);
constexpr size_t kHeaderBlockSize = sizeof(BitmapInfo256);

using Palette = RgbQuad[kPaletteEntries];

// A colour as 0x00BBGGRR.
using ColorRef = uint32_t;
constexpr ColorRef MakeColorRef(uint8_t r, uint8_t g, uint8_t b) {
    return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16);
}
constexpr uint8_t RedOf(ColorRef c) {
    return uint8_t(c);
}
constexpr uint8_t GreenOf(ColorRef c) {
    return uint8_t(c >> 8);
}
constexpr uint8_t BlueOf(ColorRef c) {
    return uint8_t(c >> 16);
}

// Bytes of one row, padded to a multiple of four. 0 for sizes that do not fit.
uint64_t DibRowBytes(int64_t width, int bitCount);
// Row bytes times height; 0 when either size is not positive. The result may exceed what can be
// allocated: callers check it.
uint64_t DibImageSize(int64_t width, int64_t height, int bitCount);
// Presets a header as every new picture starts: 8 bits, BI_RGB, one plane, counts 0.
void PresetHeader(BitmapInfoHeader& header);
// Recomputes biSizeImage from the header's own size and depth. Returns false when it would not fit
// 32 bits.
[[nodiscard]] bool ComputeSizeImage(BitmapInfoHeader& header);
bool IsSupportedBitCount(int bitCount);
