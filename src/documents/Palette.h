#pragma once

#include "platform/raster/DibSurface.h"

#include <cstdint>

struct FrameDocState;

// Entry i: red 32 * (i mod 8), green 32 * ((i / 8) mod 8), blue 64 * (i / 64). Reserved bytes are
// left as they are.
void BuildStandardPalette(RgbQuad* palette);
// Entry i: grey i. Reserved bytes are left as they are.
void BuildMonoPalette(RgbQuad* palette);
// By the palette-mode bits of a flag word: standard, grey ramp, or (optimal) unchanged.
void BuildPaletteByMode(RgbQuad* palette, uint32_t flags);

constexpr int kOptimalParameterMax = 16;
constexpr int kOptimalParameterDefault = 2;

// The optimal palette of a picture. Pictures of 8 bits or fewer give their own 256-entry colour
// table. Deeper pictures are read from the top row down, each pixel counted in the first entry whose
// box (the entry's colour plus and minus the parameter on every channel, clamped) holds it; a pixel
// that no box holds replaces the entry the cursor chooses (the first one, going round from where the
// cursor stands, whose count does not exceed a threshold that rises after every round without
// success). The entries on input are the seeds. False (palette unchanged) for a picture that is
// not valid or when the work tables cannot be allocated.
[[nodiscard]] bool BuildOptimalPalette(const DibSource& picture, int parameter, RgbQuad* palette);

// Adds the adjustments to every entry's channels, each result clamped to 0..255.
void ApplyColorAdjustment(RgbQuad* palette, int red, int green, int blue);

// What opening the save-settings dialog does for a picture of 8 bits or fewer: its colour table
// becomes the output palette and the mode optimal. Deeper pictures change nothing.
void TakePictureColorTable(FrameDocState& state, const BitmapInfo256& picture);

// The palette page's buttons: the mode (standard, black and white or optimal), the palette built for
// it (optimal from the current output palette as seeds) and the three adjustments back to 0; a
// quality palette chosen before is dropped. False, with nothing changed, when the optimal build
// fails.
[[nodiscard]] bool ApplyPaletteButton(FrameDocState& state, uint32_t mode, const DibSource& picture,
                                      int optimalParameter);

constexpr int kQualityColorsMin = 2;
// The quality button: a palette of `colors` entries (2 to 256) built over the frames of each save,
// shared by all of them or, with `local`, with tables of their own for frames that gain from one.
// The mode becomes optimal (the palette as built stands) and the adjustments go back to 0.
void ApplyQualityButton(FrameDocState& state, int colors, bool local);
