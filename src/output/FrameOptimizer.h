#pragma once

#include "platform/raster/DibTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// One frame of indices as an unoptimised file would hold it: its place on the logical screen, its
// pixels, the colour table they index and the index drawn as transparent (-1 for none).
struct IndexedFrame {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    const uint8_t* topRow = nullptr;
    ptrdiff_t stride = 0;
    const RgbQuad* colors = nullptr;
    int transparent = -1;
};

// The logical screen as a decoder shows it after the frames drawn so far, each frame drawn over
// the ones before ("do not dispose"): a colour per pixel, or nothing where no frame has drawn.
// It also keeps the index each pixel was drawn with, and for each row whether every pixel of it was
// drawn with the table of the frames drawn last, so that a frame on that table is compared with such
// a row index by index, eight at a time.
class ComposedScreen {
public:
    ComposedScreen(int width, int height)
        : m_width(width), m_height(height), m_pixels(size_t(width) * size_t(height)),
          m_indices(size_t(width) * size_t(height)), m_rowIndexed(size_t(height)) {}

    // Draws a frame: its pixels inside the screen except the transparent ones.
    void Draw(const IndexedFrame& frame);
    // Sets one pixel, or clears it when `drawn` is false.
    void Set(int x, int y, bool drawn, uint8_t r, uint8_t g, uint8_t b) {
        m_pixels[size_t(y) * size_t(m_width) + size_t(x)] = drawn ? Drawn(r, g, b) : 0;
        m_rowIndexed[size_t(y)] = 0;
    }
    // Whether the indices kept are of `colors`; and the indices of row y, null unless every pixel of
    // it was drawn with them.
    bool IndexedWith(const RgbQuad* colors) const;
    const uint8_t* IndexRow(int y) const {
        return m_rowIndexed[size_t(y)] ? &m_indices[size_t(y) * size_t(m_width)] : nullptr;
    }

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // 0 where nothing is drawn, else 0x01000000 | red << 16 | green << 8 | blue.
    uint32_t At(int x, int y) const { return m_pixels[size_t(y) * size_t(m_width) + size_t(x)]; }
    const uint32_t* Row(int y) const { return &m_pixels[size_t(y) * size_t(m_width)]; }
    static uint32_t Drawn(uint8_t r, uint8_t g, uint8_t b) {
        return 0x01000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
    }

private:
    int m_width;
    int m_height;
    std::vector<uint32_t> m_pixels;
    std::vector<uint8_t> m_indices;
    std::vector<uint8_t> m_rowIndexed;
    bool m_hasTable = false;
    Palette m_table = {}; // that the indices are of
};

// Masked pixels in a row of at least this many prefer the mask in the encoder's choices.
constexpr int kMaskRun = 8;

// A frame cut down to what it changes on the screen.
struct OptimizedFrame {
    int left = 0;
    int top = 0;
    int width = 1;
    int height = 1;
    // The frame's own pixels inside the rectangle, drawn with the frame's transparent index; empty
    // when the frame lies wholly off the screen.
    std::vector<uint8_t> pixels;
    // The same with every pixel that leaves the screen as it is set to `maskIndex`, which is then
    // drawn as transparent; empty when no index is free for it. Each pixel may be taken from either
    // version: both draw the same.
    std::vector<uint8_t> masked;
    int maskIndex = -1;
    // The masked version as choices, for an encoder that may write pixel i as either preferred[i] or
    // alternative[i] (the same index for a pixel that changes): a pixel in a run of masked pixels
    // as long as kMaskRun in its row prefers the mask, which continues a string of masks; in a
    // shorter run it prefers its own index, which continues the pattern of the picture around it.
    // Empty without a mask.
    std::vector<uint8_t> preferred;
    std::vector<uint8_t> alternative;
    // False while `masked` holds, instead, 1 for each pixel that changes the screen and 0 for the
    // others, and `preferred` and `alternative` are still to be made (MarkChanges).
    bool masksChosen = false;
    // How many pixels of the rectangle leave the screen as it is.
    size_t unchanged = 0;
    // The largest index in `pixels`, and the largest that a pixel which changes the screen has
    // (-1 when none does).
    int largestIndex = 0;
    int largestChanged = -1;
};

// The smallest rectangle in which drawing the frame changes the screen (one pixel of the frame
// when it changes nothing). Drawing either version over the screen gives what drawing the whole
// frame gives. The mask index is the frame's transparent index when it has one, else the lowest
// index that no changed pixel uses.
OptimizedFrame OptimizeFrame(const ComposedScreen& screen, const IndexedFrame& frame);
// The same in two steps: the rectangle and which of its pixels change, against the screen; then,
// from the cut alone (so on another thread), the masked version and the choices.
OptimizedFrame MarkChanges(const ComposedScreen& screen, const IndexedFrame& frame);
void ChooseMasks(OptimizedFrame& cut);
