#pragma once

#include "platform/raster/DibTypes.h"

#include <cstdint>

// Entry i: red 32 * (i mod 8), green 32 * ((i / 8) mod 8), blue 64 * (i / 64). Reserved bytes are
// left as they are.
void BuildStandardPalette(RgbQuad* palette);
// Entry i: grey i. Reserved bytes are left as they are.
void BuildMonoPalette(RgbQuad* palette);
// By the palette-mode bits of a flag word: standard, grey ramp, or (optimal) unchanged.
void BuildPaletteByMode(RgbQuad* palette, uint32_t flags);
