#include "platform/raster/NearestColorMap.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>

NearestColorMap::NearestColorMap(const RgbQuad* colors, int count)
    : m_count(std::clamp(count, 1, kPaletteEntries)), m_cellStart(kCells, -1), m_cellCount(kCells, 0) {
    for (int i = 0; i < m_count; ++i) {
        m_red[i] = colors[i].rgbRed;
        m_green[i] = colors[i].rgbGreen;
        m_blue[i] = colors[i].rgbBlue;
        for (int j = 0; j < i && !m_duplicate[i]; ++j)
            m_duplicate[i] = m_red[j] == m_red[i] && m_green[j] == m_green[i] && m_blue[j] == m_blue[i];
    }
    m_candidates.reserve(size_t(1) << 16);
}

bool NearestColorMap::SameTable(const RgbQuad* colors, int count) const {
    if (count != m_count)
        return false;
    for (int i = 0; i < count; ++i) {
        if (colors[i].rgbRed != m_red[i] || colors[i].rgbGreen != m_green[i] || colors[i].rgbBlue != m_blue[i])
            return false;
    }
    return true;
}

uint8_t NearestColorMap::NearestByFullSearch(uint8_t r, uint8_t g, uint8_t b) const {
    int best = 0;
    int bestDistance = INT_MAX;
    for (int i = 0; i < m_count; ++i) {
        const int d = Distance(uint8_t(i), r, g, b);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return uint8_t(best);
}

namespace {

// Smallest and largest distance, along one axis, from value v to the span [lo, hi].
inline void AxisSpan(int v, int lo, int hi, int& dmin, int& dmax) {
    dmin = v < lo ? lo - v : (v > hi ? v - hi : 0);
    dmax = std::max(std::abs(v - lo), std::abs(v - hi));
}

} // namespace

int32_t NearestColorMap::BuildCell(unsigned cell) const {
    const int size = 1 << kShift;
    const int r0 = int((cell >> (2 * kBits)) & ((1u << kBits) - 1)) * size;
    const int g0 = int((cell >> kBits) & ((1u << kBits) - 1)) * size;
    const int b0 = int(cell & ((1u << kBits) - 1)) * size;

    int minDistance[kPaletteEntries];
    int threshold = INT_MAX;
    for (int i = 0; i < m_count; ++i) {
        if (m_duplicate[i])
            continue;
        int rmin, rmax, gmin, gmax, bmin, bmax;
        AxisSpan(m_red[i], r0, r0 + size - 1, rmin, rmax);
        AxisSpan(m_green[i], g0, g0 + size - 1, gmin, gmax);
        AxisSpan(m_blue[i], b0, b0 + size - 1, bmin, bmax);
        minDistance[i] = rmin * rmin + gmin * gmin + bmin * bmin;
        threshold = std::min(threshold, rmax * rmax + gmax * gmax + bmax * bmax);
    }
    // Every entry that can be nearest (or tie) for a colour of the cell is no farther from the cell
    // than the farthest point of the cell is from the best-placed entry. Kept in index order so that
    // a strict comparison picks the lowest index on a tie.
    const int32_t start = int32_t(m_candidates.size());
    int n = 0;
    for (int i = 0; i < m_count; ++i) {
        if (!m_duplicate[i] && minDistance[i] <= threshold) {
            m_candidates.push_back(uint8_t(i));
            ++n;
        }
    }
    m_cellCount[cell] = uint16_t(n);
    m_cellStart[cell] = start;
    return start;
}

std::shared_ptr<const NearestColorMap> NearestColorMap::ForTable(const RgbQuad* colors, int count) {
    static std::mutex mutex;
    static std::shared_ptr<const NearestColorMap> recent[4];
    static unsigned next = 0;
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& map : recent) {
        if (map && map->SameTable(colors, count))
            return map;
    }
    auto map = std::make_shared<const NearestColorMap>(colors, count);
    recent[next++ % 4] = map;
    return map;
}
