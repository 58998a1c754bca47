#pragma once

#include "documents/SaveSettings.h"
#include "platform/io/BandThreads.h"
#include "platform/raster/DibTypes.h"
#include "platform/raster/NearestColorMap.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

// A map of a palette with the last colours looked up kept in front of it, for one thread.
class CachedColorMap {
public:
    explicit CachedColorMap(std::unique_ptr<NearestColorMap> map) : m_map(std::move(map)) {
        std::fill(std::begin(m_keys), std::end(m_keys), kEmpty);
    }
    uint8_t Nearest(uint8_t r, uint8_t g, uint8_t b) {
        const uint32_t rgb = uint32_t(r) << 16 | uint32_t(g) << 8 | b;
        const uint32_t slot = (rgb * 2654435761u) >> (32 - kBits);
        if (m_keys[slot] != rgb) {
            m_keys[slot] = rgb;
            m_values[slot] = m_map->Nearest(r, g, b);
        }
        return m_values[slot];
    }

private:
    static constexpr int kBits = 12;
    static constexpr uint32_t kEmpty = UINT32_MAX;
    std::unique_ptr<NearestColorMap> m_map;
    uint32_t m_keys[1 << kBits];
    uint8_t m_values[1 << kBits] = {};
};

// Maps frames of full-colour pixels to indices of a palette, every pixel by the exact nearest
// entry of the colour it is given. Ordered dithering adds a fixed offset per position to a colour
// the palette does not nearly hold, so a pixel that keeps its colour keeps its index from frame to
// frame. Error diffusion remembers, for
// each pixel, the colour it had when its index was last chosen: a pixel whose colour stays within
// a few units of that keeps its index and neither takes nor passes on error (unless an entry has
// its colour exactly), so still parts of a moving picture do not crawl; the error taken in is clamped so that
// a change cannot streak, and an error of a unit is not passed on at all.
//
// Large frames are mapped in bands of rows side by side on the save's threads. Error diffusion runs
// in bands of a fixed height, each starting without error, so the indices do not depend on how many
// threads there are. Without it a row's indices depend on that row alone: a row the same as in the
// frame before takes the indices it had.
class Ditherer {
public:
    // Forgets the frames before: the next one is mapped afresh.
    void Reset() { m_last.valid = false; }
    // Ends the helper threads, giving them back to the save's budget.
    void EndHelpers() { m_helpers.Stop(); }

    // Maps width x height pixels of 24 bits (blue, green, red; or of 32 bits, blue, green, red and
    // a byte left alone, with `pixelBytes` 4) whose top row is at `topRow`, rows `stride` bytes
    // apart, to one index per pixel at `indexTop`, rows `indexStride` apart, with the first `count`
    // entries of the palette. False when memory ran out, on this thread or a helper: the indices are
    // then not all mapped.
    [[nodiscard]] bool Map(int32_t mode, const uint8_t* topRow, ptrdiff_t stride, int width, int height,
                           const RgbQuad* palette, int count, uint8_t* indexTop, ptrdiff_t indexStride,
                           int pixelBytes = 3);

    // The largest channel difference from the chosen colour under which a pixel keeps its index.
    static constexpr int kStillThreshold = 3;
    // The largest error, per channel, that a pixel takes from its neighbours.
    static constexpr int kMaxError = 48;
    // Errors no larger than this, per channel, are not passed on.
    static constexpr int kDeadZone = 1;
    // Ordered dithering leaves a colour alone whose nearest entry is no further than this (squared
    // distance over red, green and blue: about two units a channel), so that what the palette
    // fits is not made noisy.
    static constexpr int kOrderedKeep = 12;
    // Rows of a band that error diffusion runs through on its own.
    static constexpr int kDiffusionBandRows = 64;

private:
    struct Rows {
        const uint8_t* top;
        ptrdiff_t stride;
        int pixelBytes;
        uint8_t* indexTop;
        ptrdiff_t indexStride;
    };
    // Up to `threads` maps of the palette, one for each part of the work; false without any.
    [[nodiscard]] bool UseMaps(const RgbQuad* palette, int count, int threads);
    static void MapBand(CachedColorMap& map, const RgbQuad* palette, int32_t mode, const Rows& rows,
                        int width, int first, int last);
    // With `before`, the pixels still since the frame before keep their indices. False when memory
    // ran out.
    [[nodiscard]] bool DiffuseBand(CachedColorMap& map, const Rows& rows, const RgbQuad* palette, int width,
                                   int first, int last, bool before);
    [[nodiscard]] bool Diffuse(const Rows& rows, int width, int height, const RgbQuad* palette, int count,
                               int threads);
    // Runs work(i, t) for i in 0 .. count - 1 in up to `threads` parts side by side, t being the part
    // (0 .. threads - 1) whichever thread does it; false when a part ran out of memory.
    template <typename Work>
    [[nodiscard]] bool RunShared(int threads, int count, const Work& work);

    BandThreads m_helpers;

    std::vector<std::unique_ptr<CachedColorMap>> m_maps;
    RgbQuad m_mapColors[kPaletteEntries] = {};
    int m_mapCount = 0;

    // The last frame mapped: how, and the index of every pixel; without error diffusion also its
    // rows, with it each pixel's colour when its index was chosen. Its indices mean something only
    // for a frame mapped the same way.
    struct LastFrame {
        bool valid = false;
        int32_t mode = 0;
        int width = 0;
        int height = 0;
        int pixelBytes = 0;
        int count = 0;
        RgbQuad palette[kPaletteEntries] = {};
        std::vector<uint8_t> indices;
        std::vector<uint8_t> rows;
        std::vector<uint8_t> reference; // red, green, blue per pixel

        bool Continues(int32_t mode, int width, int height, int pixelBytes, int count,
                       const RgbQuad* palette) const;
        // Takes the new form with room for the rows and references; false, and not valid, without it.
        bool Restart(int32_t mode, int width, int height, int pixelBytes, int count, const RgbQuad* palette,
                     size_t rowBytes, size_t referenceBytes);
    };
    // Maps the rows that differ from the last frame's and takes the others' indices from it.
    [[nodiscard]] bool MapChangedRows(int32_t mode, const Rows& rows, int width, int height,
                                      const RgbQuad* palette, int count);
    LastFrame m_last;
    std::vector<int> m_changedRows;
};
