#pragma once

#include "platform/io/LargeBlock.h"
#include "platform/raster/DibTypes.h"
#include "platform/raster/NearestColorMap.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace nearest_color_detail {
// Where a colour's entry is kept: the colour's cell of 4 x 4 x 4 (numbered with the top six bits of
// the channels interleaved, as the map numbers its finest cells) times 64, plus its place in the
// cell. A colour's place is the sum of one value per channel.
struct TablePlaces {
    uint32_t red[256], green[256], blue[256];
    constexpr TablePlaces() : red(), green(), blue() {
        for (unsigned v = 0; v < 256; ++v) {
            red[v] = kInterleaved.spread[v] << 8 | (v & 3u) << 4;
            green[v] = kInterleaved.spread[v] << 7 | (v & 3u) << 2;
            blue[v] = kInterleaved.spread[v] << 6 | (v & 3u);
        }
    }
};
inline constexpr TablePlaces kTablePlaces{};
} // namespace nearest_color_detail

// Every colour's nearest entry in a colour table, kept by cells of 4 x 4 x 4 colours, each filled
// when a colour of it is first looked up: a lookup is then a load, where a map compares entries, and
// pictures of grain that meet thousands of colours pay for each cell once. It takes 16 MB of
// addresses, of which only the parts met take memory, in large pages where the system has them, as
// lookups land all over it. Threads mapping onto the same colours share one: a cell is filled by one
// of them, the others asking their own map until it is done.
class NearestColorTable {
public:
    // The table of these colours that is in use, or a new one; null when its memory was not had.
    static std::shared_ptr<NearestColorTable> ForTable(const RgbQuad* colors, int count);

    NearestColorTable(const RgbQuad* colors, int count);
    bool IsAllocated() const { return bool(m_block); }

    // Writes the entries of `count` pixels of four bytes each (blue, green, red, one not looked at);
    // `map` is the caller's own map of the same colours, which fills the cells.
    void MapRow(const uint8_t* bgrx, int count, uint8_t* to, const NearestColorMap& map) {
        using nearest_color_detail::kTablePlaces;
        // Kept in locals, which the stores of bytes cannot change.
        const uint8_t* const entries = m_block.Data();
        uint8_t* const states = m_block.Data() + kColors;
        for (int x = 0; x < count; ++x, bgrx += 4) {
            const uint32_t at =
                kTablePlaces.red[bgrx[2]] | kTablePlaces.green[bgrx[1]] | kTablePlaces.blue[bgrx[0]];
            if (std::atomic_ref<uint8_t>(states[at >> 6]).load(std::memory_order_acquire) == kFilled)
                [[likely]]
                to[x] = entries[at];
            else
                to[x] = FillOrAsk(at, bgrx[2], bgrx[1], bgrx[0], map);
        }
    }

private:
    static constexpr uint8_t kEmpty = 0, kFilling = 1, kFilled = 2;
    static constexpr size_t kColors = size_t(1) << 24, kCells = kColors / 64;
    std::atomic_ref<uint8_t> State(uint32_t cell) const {
        return std::atomic_ref<uint8_t>(m_block.Data()[kColors + cell]);
    }
    uint8_t FillOrAsk(uint32_t at, uint8_t r, uint8_t g, uint8_t b, const NearestColorMap& map);

    Palette m_colors = {};
    int m_count;
    LargeBlock m_block; // every colour's entry, then every cell's state
};
