#pragma once

#include <cstdint>

// Which frames a save writes.
enum : int32_t {
    SAVE_ALL = 0,
    SAVE_CURRENT = 1,
    SAVE_RANGE = 2,
};

// Bits of nGifFlags.
constexpr int32_t GIF_FLAG_TRANSPARENT = 0x01;
constexpr int32_t GIF_FLAG_DISPOSAL_MASK = 0x1C;
constexpr int32_t GIF_FLAG_RESTORE_BACKGROUND = 2 << 2;

// The flags with a transparent colour chosen or not.
constexpr int32_t WithTransparentChosen(int32_t flags, bool chosen) {
    return chosen ? (flags | GIF_FLAG_TRANSPARENT) : (flags & ~GIF_FLAG_TRANSPARENT);
}
// The flags with a background colour chosen (each frame's area restored to it) or not (no disposal).
constexpr int32_t WithBackgroundChosen(int32_t flags, bool chosen) {
    return (flags & ~GIF_FLAG_DISPOSAL_MASK) | (chosen ? GIF_FLAG_RESTORE_BACKGROUND : 0);
}

// Optimised frames are drawn over what the frames before left: with restore-background or
// restore-previous disposal a frame would take its changes away again, so only flags without
// disposal or with "do not dispose" allow frames to be optimised.
constexpr bool DisposalAllowsOptimize(int32_t flags) {
    const int32_t disposal = flags & GIF_FLAG_DISPOSAL_MASK;
    return disposal == 0 || disposal == (1 << 2);
}

// How full-colour pixels become palette indices (nDither).
enum : int32_t {
    DITHER_NONE = 0,
    DITHER_ORDERED = 1,   // Bayer 8 x 8
    DITHER_DIFFUSION = 2, // Floyd-Steinberg, serpentine
};

constexpr int32_t kQualityColorsDefault = 256;
// The distance a colour of a lossy GIF may stray (nLossy): the level when none is given, and the largest.
constexpr int32_t kLossyDefault = 16;
constexpr int32_t kLossyMax = 255;

// The output settings of a document.
struct SaveSettings {
    int32_t nFrameSelect = SAVE_CURRENT;
    int32_t nStartFrame = 1; // counted from 1
    int32_t nEndFrame = 1;   // counted from 1
    int32_t nInterval = 100; // milliseconds
    int32_t bNoLoop = 0;
    int32_t nAdjustRed = 0;
    int32_t nAdjustGreen = 0;
    int32_t nAdjustBlue = 0;
    int32_t nGifFlags = 0;
    int32_t nTransparent = 0;
    int32_t nBackground = 0;
    // Opt-in output beyond the plain save; 0 in each leaves the output as it always was.
    int32_t nQualityColors = 0; // one palette of this many colours built over the frames saved
    int32_t bQualityLocal = 0;  // with it, a palette of its own for frames that gain from one
    int32_t nDither = DITHER_NONE;
    int32_t bOptimize = 0; // frames cut to what they change, unchanged pixels transparent
    int32_t nLossy = 0;    // LZW strings whose colours lie within this distance of the true ones
};
