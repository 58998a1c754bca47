/*
 * Fills colour tables by formula, chosen by flag bits; the standard bit wins over the mono bit
 * when both are set.
 */
#include "output/Palette.h"

#include "documents/FrameDocState.h"

void BuildStandardPalette(RgbQuad* palette) {
    for (int i = 0; i < kPaletteEntries; ++i) {
        // Entry 77 gets red 160, green 32 and blue 64.
        palette[i].rgbRed = uint8_t(32 * (i % 8));
        palette[i].rgbGreen = uint8_t(32 * ((i / 8) % 8));
        palette[i].rgbBlue = uint8_t(64 * (i / 64));
    }
}

void BuildMonoPalette(RgbQuad* palette) {
    for (int i = 0; i < kPaletteEntries; ++i)
        palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = uint8_t(i);
}

void BuildPaletteByMode(RgbQuad* palette, uint32_t flags) {
    if (flags & FDF_PAL_STANDARD)
        BuildStandardPalette(palette);
    else if (flags & FDF_PAL_MONO)
        BuildMonoPalette(palette);
}
