#pragma once

#include "platform/raster/DibTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace nearest_color_detail {
// The bits of a channel value spread to every third bit: all eight (full), or the top six (spread).
struct Interleave {
    uint32_t spread[256];
    uint32_t full[256];
    constexpr Interleave() : spread(), full() {
        for (unsigned v = 0; v < 256; ++v) {
            for (int bit = 0; bit < 8; ++bit) {
                full[v] |= ((v >> bit) & 1u) << (3 * bit);
                if (bit >= 2)
                    spread[v] |= ((v >> bit) & 1u) << (3 * (bit - 2));
            }
        }
    }
};
inline constexpr Interleave kInterleaved{};
} // namespace nearest_color_detail

// Exact nearest-entry search in a colour table: the entry with the smallest squared distance over
// red, green and blue, the lowest index on a tie. The colour cube is cut into cells of three sizes;
// each cell keeps, built on first use from its parent's list, the only entries that can be nearest
// anywhere in it, so a lookup compares a few entries instead of the whole table.
class NearestColorMap {
public:
    NearestColorMap(const RgbQuad* colors, int count);

    // A shared map for this table, reused while the same colours are asked for again.
    static std::shared_ptr<const NearestColorMap> ForTable(const RgbQuad* colors, int count);

    uint8_t Nearest(uint8_t r, uint8_t g, uint8_t b) const {
        const unsigned cell = CellOf(kLevels - 1, r, g, b);
        const Level& level = m_levels[kLevels - 1];
        if (level.start[cell] < 0)
            BuildCell(kLevels - 1, r, g, b);
        const Candidate* candidate = &level.candidates[size_t(level.start[cell])];
        const int n = level.count[cell];
        // Distance and index in one key: the smallest key is the nearest entry, and the lowest
        // index among equally near ones.
        uint32_t best = UINT32_MAX;
        for (int i = 0; i < n; ++i) {
            const int dr = r - candidate[i].red, dg = g - candidate[i].green, db = b - candidate[i].blue;
            const uint32_t key = (uint32_t(dr * dr + dg * dg + db * db) << 8) | uint32_t(candidate[i].index);
            best = key < best ? key : best;
        }
        return uint8_t(best);
    }

    // The same answer through a table of every colour looked up before, for mapping whole pictures
    // where colours repeat. Falls back to Nearest when the table cannot be allocated.
    uint8_t NearestCached(uint8_t r, uint8_t g, uint8_t b) const {
        if (!m_cache)
            return Nearest(r, g, b);
        const auto& spread = nearest_color_detail::kInterleaved.full;
        uint16_t& slot = m_cache[(spread[r] << 2) | (spread[g] << 1) | spread[b]];
        if (slot == 0)
            slot = uint16_t(Nearest(r, g, b) + 1);
        return uint8_t(slot - 1);
    }
    // Called before each picture is mapped. From the second picture on, allocates the table of
    // NearestCached (32 MB of address space; pages are used as colours are met), which then pays
    // for itself. False while there is no table.
    bool PrepareForPicture() const;

    // The plain search over every entry, for reference.
    uint8_t NearestByFullSearch(uint8_t r, uint8_t g, uint8_t b) const;

    int Count() const { return m_count; }
    bool SameTable(const RgbQuad* colors, int count) const;

private:
    // Cells of 64, 16 and 4 units a side.
    static constexpr int kLevels = 3;
    static constexpr int kLevelBits[kLevels] = {2, 4, 6};

    struct Candidate {
        int16_t red, green, blue, index;
    };
    struct Level {
        std::vector<int32_t> start; // into candidates; -1 while not built
        std::vector<uint16_t> count;
        std::vector<Candidate> candidates;
    };

    // The finest cells are numbered with the bits of the three channels interleaved, so that
    // similar colours find their lists close together in memory.
    static unsigned CellOf(int level, unsigned r, unsigned g, unsigned b) {
        if (level == kLevels - 1)
            return (nearest_color_detail::kInterleaved.spread[r] << 2) |
                   (nearest_color_detail::kInterleaved.spread[g] << 1) |
                   nearest_color_detail::kInterleaved.spread[b];
        const int bits = kLevelBits[level], shift = 8 - bits;
        return ((r >> shift) << (2 * bits)) | ((g >> shift) << bits) | (b >> shift);
    }
    void BuildCell(int level, unsigned r, unsigned g, unsigned b) const;

    int m_count;
    // The entries less those whose colour an earlier entry already has: they can never be chosen.
    Candidate m_distinct[kPaletteEntries] = {};
    int m_distinctCount = 0;
    uint8_t m_red[kPaletteEntries] = {};
    uint8_t m_green[kPaletteEntries] = {};
    uint8_t m_blue[kPaletteEntries] = {};
    // Cell lists and the colour table are filled lazily by lookups on a const map.
    mutable Level m_levels[kLevels];
    struct FreeDeleter {
        void operator()(uint16_t* p) const;
    };
    // Per colour, in interleaved order: 0 not looked up yet, else the index plus one.
    mutable std::unique_ptr<uint16_t[], FreeDeleter> m_cache;
    mutable int m_pictures = 0;
};
