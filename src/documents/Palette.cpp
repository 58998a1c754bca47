/*
 * Fills and adjusts 256-entry palettes in place and keeps the palette, mode and save settings in
 * FrameDocState in step. The button functions set the mode and zero the adjustments together, so
 * that old offsets do not carry over to a newly chosen palette. An optimal build takes the current
 * output palette as its seeds, so its result depends on what was chosen before.
 */
#include "documents/Palette.h"

#include "documents/FrameDocState.h"

#include <algorithm>
#include <cstring>

void BuildStandardPalette(RgbQuad* palette) {
    for (int i = 0; i < kPaletteEntries; ++i) {
        // Entry 77 gives 77 % 8 = 5, red 160; (77 / 8) % 8 = 1, green 32; 77 / 64 = 1, blue 64.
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

namespace {

uint8_t Clamped(int value) {
    return uint8_t(std::clamp(value, 0, 255));
}

} // namespace

void ApplyColorAdjustment(RgbQuad* palette, int red, int green, int blue) {
    for (int i = 0; i < kPaletteEntries; ++i) {
        // The sum is an int, so 250 + 20 is clamped from 270 to 255 before it is narrowed to a
        // byte.
        palette[i].rgbRed = Clamped(palette[i].rgbRed + red);
        palette[i].rgbGreen = Clamped(palette[i].rgbGreen + green);
        palette[i].rgbBlue = Clamped(palette[i].rgbBlue + blue);
    }
}

void TakePictureColorTable(FrameDocState& state, const BitmapInfo256& picture) {
    if (picture.bmiHeader.biBitCount > 8)
        return;
    std::memcpy(state.m_outputPalette, picture.bmiColors, sizeof(Palette));
    state.SetPaletteMode(FDF_PAL_OPTIMAL);
}

bool ApplyPaletteButton(FrameDocState& state, uint32_t mode, const DibSource& picture, int optimalParameter) {
    if (mode & FDF_PAL_OPTIMAL) {
        if (!BuildOptimalPalette(picture, optimalParameter, state.m_outputPalette))
            return false;
    } else {
        BuildPaletteByMode(state.m_outputPalette, mode);
    }
    // State changes start only here, after the one step that can fail.
    state.SetPaletteMode(mode);
    state.m_save.nAdjustRed = state.m_save.nAdjustGreen = state.m_save.nAdjustBlue = 0;
    state.m_save.nQualityColors = 0;
    state.m_save.bQualityLocal = 0;
    return true;
}

void ApplyQualityButton(FrameDocState& state, int colors, bool local) {
    state.SetPaletteMode(FDF_PAL_OPTIMAL);
    state.m_save.nAdjustRed = state.m_save.nAdjustGreen = state.m_save.nAdjustBlue = 0;
    // A request for 1 becomes 2 and one for 300 becomes 256, so the stored count is never the 0
    // that ApplyPaletteButton writes.
    state.m_save.nQualityColors = std::clamp(colors, kQualityColorsMin, kPaletteEntries);
    state.m_save.bQualityLocal = local ? 1 : 0;
}
