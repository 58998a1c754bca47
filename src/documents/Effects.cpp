/*
 * Rearranges or complements the pixels of a bottom-up picture, as the flag word asks. Glass turns
 * each tile by mirroring columns first and rows second, while inversion changes the colour table
 * of shallow pictures and the pixel bytes of deeper ones. Neither function keeps state between
 * calls.
 */
#include "documents/Effects.h"

#include "documents/FrameDocState.h"

#include <algorithm>
#include <cstring>

void ApplyGlass(const BitmapInfoHeader& header, uint8_t* bits, uint32_t flags, int tile) {
    // Below 8 bits several pixels share a byte, so swapping whole bytes could not move one pixel;
    // a tile of 1 has nothing to swap.
    if (!(flags & FDF_GLASS) || header.biBitCount < 8 || !bits || tile <= 1 || header.biWidth <= 0 ||
        header.biHeight <= 0)
        return;
    const size_t pixelBytes = size_t(header.biBitCount / 8);
    const size_t rowBytes = size_t(DibRowBytes(header.biWidth, header.biBitCount));
    const int width = header.biWidth;
    const int height = header.biHeight;
    uint8_t swap[8];

    // Horizontal pass: every row, whole tiles only.
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bits + size_t(y) * rowBytes;
        // With width 10 and tile 4 the tiles start at 0 and 4, and columns 8 and 9 stay. In the
        // first tile 0 swaps with 3 and 1 with 2; an odd tile keeps its middle column.
        for (int x = 0; x + tile <= width; x += tile) {
            for (int k = 0; k < tile / 2; ++k) {
                uint8_t* a = row + size_t(x + k) * pixelBytes;
                uint8_t* b = row + size_t(x + tile - 1 - k) * pixelBytes;
                std::memcpy(swap, a, pixelBytes);
                std::memcpy(a, b, pixelBytes);
                std::memcpy(b, swap, pixelBytes);
            }
        }
    }

    // Vertical pass: whole bands of rows counted from the top row, the last row in memory.
    const size_t lineBytes = size_t(width) * pixelBytes;
    auto rowFromTop = [&](int y) { return bits + size_t(height - 1 - y) * rowBytes; };
    for (int band = 0; band + tile <= height; band += tile) {
        for (int j = 0; j < tile / 2; ++j) {
            std::swap_ranges(rowFromTop(band + j), rowFromTop(band + j) + lineBytes,
                             rowFromTop(band + tile - 1 - j));
        }
    }
}

void ApplyInvert(BitmapInfo256& header, uint8_t* bits, uint32_t flags, DibSurface* surface) {
    if (!(flags & FDF_INVERT))
        return;
    const int bitCount = header.bmiHeader.biBitCount;
    if (bitCount <= 8) {
        // The clamp keeps the count between 2 and 256, within the 256-entry table; 4 bits give 16.
        const int entries = 1 << std::clamp(bitCount, 1, 8);
        for (int i = 0; i < entries; ++i) {
            RgbQuad& q = header.bmiColors[i];
            q.rgbRed = uint8_t(~q.rgbRed);
            q.rgbGreen = uint8_t(~q.rgbGreen);
            q.rgbBlue = uint8_t(~q.rgbBlue);
        }
        if (surface)
            (void)SetDIBColorTable(*surface, 0, entries, header.bmiColors);
        return;
    }
    if (!bits)
        return;
    // Runs over biSizeImage, row padding included, so the header must already hold the right size;
    // with 0 nothing is inverted.
    for (uint32_t i = 0; i < header.bmiHeader.biSizeImage; ++i)
        bits[i] = uint8_t(~bits[i]);
}
