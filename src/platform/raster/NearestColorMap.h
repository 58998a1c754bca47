#pragma once

#include "platform/raster/DibTypes.h"

#include <memory>
#include <vector>

// Exact nearest-entry search in a colour table: the entry with the smallest squared distance over
// red, green and blue, the lowest index on a tie. The colour cube is cut into cells; for each cell a
// list of the only entries that can be nearest anywhere in it is built on first use, so a lookup
// compares a handful of entries instead of the whole table.
class NearestColorMap {
public:
    NearestColorMap(const RgbQuad* colors, int count);

    // A shared map for this table, reused while the same colours are asked for again.
    static std::shared_ptr<const NearestColorMap> ForTable(const RgbQuad* colors, int count);

    uint8_t Nearest(uint8_t r, uint8_t g, uint8_t b) const {
        const unsigned cell = (unsigned(r >> kShift) << (2 * kBits)) | (unsigned(g >> kShift) << kBits) |
                              unsigned(b >> kShift);
        int32_t start = m_cellStart[cell];
        if (start < 0)
            start = BuildCell(cell);
        const uint8_t* candidate = &m_candidates[size_t(start)];
        const int n = m_cellCount[cell];
        uint8_t best = candidate[0];
        int bestDistance = Distance(best, r, g, b);
        for (int i = 1; i < n; ++i) {
            const int d = Distance(candidate[i], r, g, b);
            if (d < bestDistance) {
                bestDistance = d;
                best = candidate[i];
            }
        }
        return best;
    }

    // The plain search over every entry, for reference.
    uint8_t NearestByFullSearch(uint8_t r, uint8_t g, uint8_t b) const;

    int Count() const { return m_count; }
    bool SameTable(const RgbQuad* colors, int count) const;

private:
    static constexpr int kBits = 5;
    static constexpr int kShift = 8 - kBits;
    static constexpr int kCells = 1 << (3 * kBits);

    int Distance(uint8_t index, int r, int g, int b) const {
        const int dr = r - m_red[index], dg = g - m_green[index], db = b - m_blue[index];
        return dr * dr + dg * dg + db * db;
    }
    int32_t BuildCell(unsigned cell) const;

    int m_count;
    uint8_t m_red[kPaletteEntries] = {};
    uint8_t m_green[kPaletteEntries] = {};
    uint8_t m_blue[kPaletteEntries] = {};
    // An entry whose colour an earlier entry already has can never be chosen.
    bool m_duplicate[kPaletteEntries] = {};
    // Candidate lists are built lazily by lookups on a const map.
    mutable std::vector<int32_t> m_cellStart;
    mutable std::vector<uint16_t> m_cellCount;
    mutable std::vector<uint8_t> m_candidates;
};
