#pragma once

#include "documents/SaveSettings.h"
#include "platform/raster/DibTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Maps frames of full-colour pixels to indices of a palette, every pixel by the exact nearest
// entry of the colour it is given. Ordered dithering adds a fixed offset per position, so a
// pixel that keeps its colour keeps its index from frame to frame. Error diffusion remembers, for
// each pixel, the colour it had when its index was last chosen: a pixel whose colour stays within
// a few units of that keeps its index and neither takes nor passes on error (unless an entry has
// its colour exactly), so still parts of a moving picture do not crawl; the error taken in is clamped so that
// a change cannot streak, and an error of a unit is not passed on at all.
class Ditherer {
public:
    // Forgets the frames before: the next one is mapped afresh.
    void Reset() { m_valid = false; }

    // Maps width x height pixels of 24 bits (blue, green, red) whose top row is at `topRow`, rows
    // `stride` bytes apart, to one index per pixel at `indexTop`, rows `indexStride` apart, with the
    // first `count` entries of the palette.
    void Map(int32_t mode, const uint8_t* topRow, ptrdiff_t stride, int width, int height,
             const RgbQuad* palette, int count, uint8_t* indexTop, ptrdiff_t indexStride);

    // The largest channel difference from the chosen colour under which a pixel keeps its index.
    static constexpr int kStillThreshold = 3;
    // The largest error, per channel, that a pixel takes from its neighbours.
    static constexpr int kMaxError = 48;
    // Errors no larger than this, per channel, are not passed on.
    static constexpr int kDeadZone = 1;

private:
    void Diffuse(const uint8_t* topRow, ptrdiff_t stride, int width, int height, const RgbQuad* palette,
                 int count, uint8_t* indexTop, ptrdiff_t indexStride);

    bool m_valid = false;
    int m_width = 0;
    int m_height = 0;
    RgbQuad m_palette[kPaletteEntries] = {};
    int m_count = 0;
    std::vector<uint8_t> m_reference; // per pixel: red, green, blue when its index was chosen
    std::vector<uint8_t> m_indices;
    std::vector<int> m_error[2];
};
