#include "platform/raster/NearestColorMap.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <mutex>

NearestColorMap::NearestColorMap(const RgbQuad* colors, int count)
    : m_count(std::clamp(count, 1, kPaletteEntries)) {
    for (int i = 0; i < m_count; ++i) {
        m_red[i] = colors[i].rgbRed;
        m_green[i] = colors[i].rgbGreen;
        m_blue[i] = colors[i].rgbBlue;
        bool duplicate = false;
        for (int j = 0; j < i && !duplicate; ++j)
            duplicate = m_red[j] == m_red[i] && m_green[j] == m_green[i] && m_blue[j] == m_blue[i];
        if (!duplicate)
            m_distinct[m_distinctCount++] = Candidate{m_red[i], m_green[i], m_blue[i], int16_t(i)};
    }
    for (int level = 0; level < kLevels; ++level) {
        const size_t cells = size_t(1) << (3 * kLevelBits[level]);
        m_levels[level].start.assign(cells, -1);
        m_levels[level].count.assign(cells, 0);
    }
}

bool NearestColorMap::SameTable(const RgbQuad* colors, int count) const {
    if (count != m_count)
        return false;
    for (int i = 0; i < count; ++i) {
        if (colors[i].rgbRed != m_red[i] || colors[i].rgbGreen != m_green[i] ||
            colors[i].rgbBlue != m_blue[i])
            return false;
    }
    return true;
}

uint8_t NearestColorMap::NearestByFullSearch(uint8_t r, uint8_t g, uint8_t b) const {
    int best = 0;
    int bestDistance = INT_MAX;
    for (int i = 0; i < m_count; ++i) {
        const int dr = r - m_red[i], dg = g - m_green[i], db = b - m_blue[i];
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return uint8_t(best);
}

void NearestColorMap::FreeDeleter::operator()(uint16_t* p) const {
    std::free(p);
}

bool NearestColorMap::PrepareForPicture() const {
    if (!m_cache && ++m_pictures >= 2)
        m_cache.reset(static_cast<uint16_t*>(std::calloc(size_t(1) << 24, sizeof(uint16_t))));
    return m_cache != nullptr;
}

namespace {

// Smallest and largest squared distance, along one axis, from v to the span [lo, hi].
inline void AxisSpan(int v, int lo, int hi, int& dmin, int& dmax) {
    const int a = v < lo ? lo - v : (v > hi ? v - hi : 0);
    const int b = std::max(std::abs(v - lo), std::abs(v - hi));
    dmin = a * a;
    dmax = b * b;
}

} // namespace

// An entry that is nearest (or tied) for some colour of the cell is no farther from the cell than
// the cell's farthest point is from the best-placed entry. The parent cell's list holds every entry
// that can be nearest anywhere in the parent, so the child's list is taken from it. Lists keep the
// table's order.
void NearestColorMap::BuildCell(int level, unsigned r, unsigned g, unsigned b) const {
    const int shift = 8 - kLevelBits[level];
    const int size = 1 << shift;
    const int r0 = int(r >> shift) << shift;
    const int g0 = int(g >> shift) << shift;
    const int b0 = int(b >> shift) << shift;
    const unsigned cell = CellOf(level, r, g, b);

    const Candidate* from = m_distinct;
    int fromCount = m_distinctCount;
    if (level > 0) {
        const Level& parentLevel = m_levels[level - 1];
        const unsigned parent = CellOf(level - 1, r, g, b);
        if (parentLevel.start[parent] < 0)
            BuildCell(level - 1, r, g, b);
        from = &parentLevel.candidates[size_t(parentLevel.start[parent])];
        fromCount = parentLevel.count[parent];
    }

    int minDistance[kPaletteEntries];
    int threshold = INT_MAX;
    for (int i = 0; i < fromCount; ++i) {
        int rmin, rmax, gmin, gmax, bmin, bmax;
        AxisSpan(from[i].red, r0, r0 + size - 1, rmin, rmax);
        AxisSpan(from[i].green, g0, g0 + size - 1, gmin, gmax);
        AxisSpan(from[i].blue, b0, b0 + size - 1, bmin, bmax);
        minDistance[i] = rmin + gmin + bmin;
        threshold = std::min(threshold, rmax + gmax + bmax);
    }
    Level& target = m_levels[level];
    // The parent's list may move when this level grows, but it lives in another level's storage.
    const int32_t start = int32_t(target.candidates.size());
    int n = 0;
    for (int i = 0; i < fromCount; ++i) {
        if (minDistance[i] <= threshold) {
            target.candidates.push_back(from[i]);
            ++n;
        }
    }
    target.count[cell] = uint16_t(n);
    target.start[cell] = start;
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
