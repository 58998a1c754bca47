#include "platform/raster/NearestColorMap.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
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
    m_grid = BuildGrid();
    if (m_grid)
        return;
    for (int level = 0; level < kLevels; ++level) {
        const size_t cells = size_t(1) << (3 * kLevelBits[level]);
        m_levels[level].start.assign(cells, -1);
        m_levels[level].count.assign(cells, 0);
    }
    // The cells' pages come from the system as cells are first built (written before they are
    // read). Their states are read first, so they are written now: a page read while untouched
    // would be the shared zero page, and its first write would copy it and stop every thread of
    // the process to drop their address caches.
    m_fine.reset(static_cast<FineCell*>(std::calloc(kFineCells, sizeof(FineCell))));
    m_fineState.reset(static_cast<uint8_t*>(std::malloc(kFineCells)));
    if (m_fineState)
        std::memset(m_fineState.get(), kUnbuilt, kFineCells);
}

namespace {

// For every channel value, place * step of the nearest of the levels, the lowest place on a tie.
void NearestLevels(const uint8_t* levels, int count, unsigned step, uint8_t* out) {
    for (int v = 0; v < 256; ++v) {
        int best = 0, bestDistance = INT_MAX;
        for (int k = 0; k < count; ++k) {
            const int d = std::abs(v - int(levels[k]));
            if (d < bestDistance) {
                bestDistance = d;
                best = k;
            }
        }
        // Place 3 with step 8 is stored as 24. Red thus fills bits 0 to 2, green 3 to 5 and blue 6
        // to 7, and GridNearest can join them with OR.
        out[v] = uint8_t(unsigned(best) * step);
    }
}

} // namespace

bool NearestColorMap::BuildGrid() {
    if (m_count != kPaletteEntries)
        return false;
    // Entry 77, for example, must have the red of entry 5, the green of entry 8 and the blue of
    // entry 64.
    for (int i = 0; i < kPaletteEntries; ++i) {
        if (m_red[i] != m_red[i % 8] || m_green[i] != m_green[8 * ((i / 8) % 8)] ||
            m_blue[i] != m_blue[64 * (i / 64)])
            return false;
    }
    uint8_t red[8], green[8], blue[4];
    for (int k = 0; k < 8; ++k) {
        red[k] = m_red[k];
        green[k] = m_green[8 * k];
    }
    for (int k = 0; k < 4; ++k)
        blue[k] = m_blue[64 * k];
    NearestLevels(red, 8, 1, m_gridRed);
    NearestLevels(green, 8, 8, m_gridGreen);
    NearestLevels(blue, 4, 64, m_gridBlue);
    return true;
}

// Order matters as well as content, since a lookup answers with an index; only the three colour
// bytes are compared.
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
        // The strict comparison keeps the lowest index on a tie.
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return uint8_t(best);
}

namespace {

// Smallest and largest squared distance, along one axis, from v to the span [lo, hi].
inline void AxisSpan(int v, int lo, int hi, int& dmin, int& dmax) {
    // For v = 70 and the span 0 to 63 the distances are 7 and 70, giving 49 and 4900. A v inside
    // the span has a smallest distance of 0.
    const int a = v < lo ? lo - v : (v > hi ? v - hi : 0);
    const int b = std::max(std::abs(v - lo), std::abs(v - hi));
    dmin = a * a;
    dmax = b * b;
}

} // namespace

// An entry that is nearest (or tied) for some colour of a cube is no farther from the cube than
// the cube's farthest point is from the best-placed entry. A parent cell's list holds every entry
// that can be nearest anywhere in the parent, so a child's list is taken from it. Lists keep the
// table's order.
int NearestColorMap::Prune(const Candidate* from, int count, int r0, int g0, int b0, int size,
                           Candidate* out) {
    int minDistance[kPaletteEntries];
    int threshold = INT_MAX;
    for (int i = 0; i < count; ++i) {
        int rmin, rmax, gmin, gmax, bmin, bmax;
        AxisSpan(from[i].red, r0, r0 + size - 1, rmin, rmax);
        AxisSpan(from[i].green, g0, g0 + size - 1, gmin, gmax);
        AxisSpan(from[i].blue, b0, b0 + size - 1, bmin, bmax);
        minDistance[i] = rmin + gmin + bmin;
        // The threshold is the smallest of the farthest distances: some entry is at least this
        // near to every colour of the cube.
        threshold = std::min(threshold, rmax + gmax + bmax);
    }
    int n = 0;
    for (int i = 0; i < count; ++i) {
        // Equality must pass, because such an entry can tie at a corner and win by its lower
        // index. The entry that set the threshold always passes, so a non-empty list never becomes
        // empty.
        if (minDistance[i] <= threshold)
            out[n++] = from[i];
    }
    return n;
}

// Callers check first that the cell is unbuilt; a second build would append its list again.
void NearestColorMap::BuildCell(int level, unsigned r, unsigned g, unsigned b) const {
    const int shift = 8 - kLevelBits[level];
    const Candidate* from = m_distinct;
    int fromCount = m_distinctCount;
    if (level > 0) {
        const Level& parentLevel = m_levels[level - 1];
        const unsigned parent = CellOf(level - 1, r, g, b);
        if (parentLevel.start[parent] < 0)
            BuildCell(level - 1, r, g, b);
        // Taken only after the recursive call, which may reallocate the parent's candidates. The
        // insert below goes to another level's vector, so the pointer stays valid until Prune is
        // done.
        from = &parentLevel.candidates[size_t(parentLevel.start[parent])];
        fromCount = parentLevel.count[parent];
    }
    Candidate kept[kPaletteEntries];
    // Shifting down and up again gives the cube's low corner: at level 0 a red of 200 becomes 192,
    // for the cube 192 to 255.
    const int n = Prune(from, fromCount, int(r >> shift) << shift, int(g >> shift) << shift,
                        int(b >> shift) << shift, 1 << shift, kept);
    Level& target = m_levels[level];
    const unsigned cell = CellOf(level, r, g, b);
    // Must be read before the insert, while the size is still the place where this list will
    // begin.
    target.start[cell] = int32_t(target.candidates.size());
    target.count[cell] = uint16_t(n);
    target.candidates.insert(target.candidates.end(), kept, kept + n);
}

uint8_t NearestColorMap::BuildFineCell(unsigned index, unsigned r, unsigned g, unsigned b) const {
    const Level& parentLevel = m_levels[kLevels - 1];
    const unsigned parent = CellOf(kLevels - 1, r, g, b);
    if (parentLevel.start[parent] < 0)
        BuildCell(kLevels - 1, r, g, b);
    Candidate kept[kPaletteEntries];
    const int n = Prune(&parentLevel.candidates[size_t(parentLevel.start[parent])], parentLevel.count[parent],
                        int(r & ~3u), int(g & ~3u), int(b & ~3u), 4, kept);
    auto pack = [](const Candidate& c) {
        return PackedEntry{uint8_t(c.red), uint8_t(c.green), uint8_t(c.blue), uint8_t(c.index)};
    };
    // Padding with the first entry only repeats a key already in the comparison, so the four-way
    // search needs no count.
    if (unsigned(n) <= kInline) {
        for (unsigned i = 0; i < kInline; ++i)
            m_fine[index].list[i] = pack(kept[i < unsigned(n) ? i : 0]);
        return m_fineState[index] = kInPlace;
    }
    // Six candidates take two cells, the last two places padded.
    const unsigned cells = (unsigned(n) + kInline - 1) / kInline;
    const OverflowPlace place{uint32_t(m_overflow.size()), cells};
    // The start and cell count overlay the first bytes of the fine cell; the state kElsewhere
    // tells Nearest to read them that way.
    std::memcpy(&m_fine[index], &place, sizeof place);
    for (unsigned c = 0; c < cells; ++c) {
        FineCell cell;
        for (unsigned i = 0; i < kInline; ++i) {
            const unsigned k = c * kInline + i;
            cell.list[i] = pack(kept[k < unsigned(n) ? k : 0]);
        }
        m_overflow.push_back(cell);
    }
    return m_fineState[index] = kElsewhere;
}

std::shared_ptr<const NearestColorMap> NearestColorMap::ForTable(const RgbQuad* colors, int count) {
    static std::mutex mutex;
    static std::shared_ptr<const NearestColorMap> recent[4];
    static unsigned next = 0;
    // Held while a new map is built too, so threads asking for the same new table get one map.
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& map : recent) {
        if (map && map->SameTable(colors, count))
            return map;
    }
    auto map = std::make_shared<const NearestColorMap>(colors, count);
    // Slots are replaced in turn, whether or not a map was used lately. A replaced map lives on
    // while a caller holds it.
    recent[next++ % 4] = map;
    return map;
}
