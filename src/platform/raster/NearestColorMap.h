#pragma once

#include "platform/raster/DibTypes.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nearest_color_detail {
// The top six bits of a channel value spread to every third bit.
struct Interleave {
    uint32_t spread[256];
    constexpr Interleave() : spread() {
        for (unsigned v = 0; v < 256; ++v)
            for (int bit = 2; bit < 8; ++bit)
                spread[v] |= ((v >> bit) & 1u) << (3 * (bit - 2));
    }
};
inline constexpr Interleave kInterleaved{};
} // namespace nearest_color_detail

// Exact nearest-entry search in a colour table: the entry with the smallest squared distance over
// red, green and blue, the lowest index on a tie. The colour cube is cut into cells of 64, 16 and
// 4 units a side; each cell keeps, built on first use from its parent's list, the only entries
// that can be nearest anywhere in it, so a lookup compares a few entries instead of the whole table.
//
// A table of 256 entries laid out as a grid, entry i being (red[i mod 8], green[(i / 8) mod 8],
// blue[i / 64]) as the standard palette is, shifted and clamped or not, is searched channel by
// channel instead: the squared distance is a sum over channels, so the nearest entries are those
// nearest on every channel, and as the index grows with each channel's place, the lowest index among
// them takes the lowest place on each channel.
class NearestColorMap {
public:
    NearestColorMap(const RgbQuad* colors, int count);

    // True when the table is such a grid; GridNearest then gives the nearest entry.
    bool IsGrid() const { return m_grid; }
    uint8_t GridNearest(uint8_t r, uint8_t g, uint8_t b) const {
        return uint8_t(m_gridRed[r] | m_gridGreen[g] | m_gridBlue[b]);
    }

    // A shared map for this table, reused while the same colours are asked for again.
    static std::shared_ptr<const NearestColorMap> ForTable(const RgbQuad* colors, int count);

    uint8_t Nearest(uint8_t r, uint8_t g, uint8_t b) const {
        if (m_grid)
            return GridNearest(r, g, b);
        if (!m_fine || !m_fineState)
            return NearestByFullSearch(r, g, b);
        const auto& spread = nearest_color_detail::kInterleaved.spread;
        const unsigned index = (spread[r] << 2) | (spread[g] << 1) | spread[b];
        uint8_t state = m_fineState[index];
        if (state == kUnbuilt)
            state = BuildFineCell(index, r, g, b);
        if (state == kInPlace)
            return NearestOfFour(m_fine[index], r, g, b);
        const OverflowPlace place = PlaceOf(m_fine[index]);
        return NearestOfList(&m_overflow[place.start], place.cells, r, g, b);
    }

    // The plain search over every entry, for reference.
    uint8_t NearestByFullSearch(uint8_t r, uint8_t g, uint8_t b) const;

    int Count() const { return m_count; }
    bool SameTable(const RgbQuad* colors, int count) const;

private:
    // Cells of 64 and 16 units a side, whose lists the finest cells are built from.
    static constexpr int kLevels = 2;
    static constexpr int kLevelBits[kLevels] = {2, 4};
    static constexpr unsigned kInline = 4;
    static constexpr size_t kFineCells = size_t(1) << 18;
    static constexpr uint8_t kUnbuilt = 0, kInPlace = 1, kElsewhere = 2;

    struct Candidate {
        int16_t red, green, blue, index;
    };
    struct Level {
        std::vector<int32_t> start; // into candidates; -1 while not built
        std::vector<uint16_t> count;
        std::vector<Candidate> candidates;
    };
    struct PackedEntry {
        uint8_t red, green, blue, index;
    };
    // One finest cell in 16 bytes: up to four candidates, unused places repeating the first.
    struct alignas(16) FineCell {
        PackedEntry list[kInline];
    };
    static_assert(sizeof(FineCell) == 16);
    // A finest cell whose list is longer keeps where its list starts in m_overflow instead.
    struct OverflowPlace {
        uint32_t start, cells;
    };
    static OverflowPlace PlaceOf(const FineCell& cell) {
        OverflowPlace place;
        std::memcpy(&place, &cell, sizeof place);
        return place;
    }

    // Distance and index in one key: the smallest key is the nearest entry, and the lowest index
    // among equally near ones.
    static uint32_t Key(PackedEntry e, int r, int g, int b) {
        const int dr = r - e.red, dg = g - e.green, db = b - e.blue;
        return (uint32_t(dr * dr + dg * dg + db * db) << 8) | e.index;
    }
    static uint8_t NearestOfFour(const FineCell& cell, int r, int g, int b);
    // A list of whole cells of four (the last one padded with its list's first entry).
    static uint8_t NearestOfList(const FineCell* cells, unsigned count, int r, int g, int b);
    static unsigned CellOf(int level, unsigned r, unsigned g, unsigned b) {
        const int bits = kLevelBits[level], shift = 8 - bits;
        return ((r >> shift) << (2 * bits)) | ((g >> shift) << bits) | (b >> shift);
    }
    void BuildCell(int level, unsigned r, unsigned g, unsigned b) const;
    // Builds a finest cell and returns its state.
    uint8_t BuildFineCell(unsigned index, unsigned r, unsigned g, unsigned b) const;
    // Entries of a list that can be nearest in the cube of the given corner and size.
    static int Prune(const Candidate* from, int count, int r0, int g0, int b0, int size, Candidate* out);
    // Fills the per-channel tables when the table is a grid; false otherwise.
    bool BuildGrid();

    int m_count;
    bool m_grid = false;
    // Per channel value, that channel's part of the index of the nearest grid entry.
    uint8_t m_gridRed[256] = {};
    uint8_t m_gridGreen[256] = {};
    uint8_t m_gridBlue[256] = {};
    // The entries less those whose colour an earlier entry already has: they can never be chosen.
    Candidate m_distinct[kPaletteEntries] = {};
    int m_distinctCount = 0;
    uint8_t m_red[kPaletteEntries] = {};
    uint8_t m_green[kPaletteEntries] = {};
    uint8_t m_blue[kPaletteEntries] = {};
    // Cell lists are built lazily by lookups on a const map. The finest cells are numbered with
    // the bits of the three channels interleaved, so that similar colours find their cells close
    // together in memory.
    mutable Level m_levels[kLevels];
    struct FreeDeleter {
        void operator()(void* p) const { std::free(p); }
    };
    std::unique_ptr<FineCell[], FreeDeleter> m_fine;
    std::unique_ptr<uint8_t[], FreeDeleter> m_fineState;
    // Lists longer than a cell holds, in cells of four.
    mutable std::vector<FineCell> m_overflow;
};

#if defined(__SSE2__)
namespace nearest_color_detail {
// The keys (squared distance above, index below) of the four entries of a cell: channels widened
// to 16 bits, (dr, dg) and (db, 0) pairs squared and summed by one multiply-add.
inline __m128i KeysOfFour(const void* cell, __m128i pixel) {
    const __m128i entries = _mm_load_si128(static_cast<const __m128i*>(cell));
    const __m128i zero = _mm_setzero_si128();
    const __m128i channels = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const __m128i dLow = _mm_and_si128(_mm_sub_epi16(_mm_unpacklo_epi8(entries, zero), pixel), channels);
    const __m128i dHigh = _mm_and_si128(_mm_sub_epi16(_mm_unpackhi_epi8(entries, zero), pixel), channels);
    const __m128i sLow = _mm_madd_epi16(dLow, dLow);    // rg0, b0, rg1, b1
    const __m128i sHigh = _mm_madd_epi16(dHigh, dHigh); // rg2, b2, rg3, b3
    const __m128i tLow = _mm_add_epi32(sLow, _mm_shuffle_epi32(sLow, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m128i tHigh = _mm_add_epi32(sHigh, _mm_shuffle_epi32(sHigh, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m128i distances = _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(tLow), _mm_castsi128_ps(tHigh), _MM_SHUFFLE(2, 0, 2, 0)));
    return _mm_or_si128(_mm_slli_epi32(distances, 8), _mm_srli_epi32(entries, 24));
}
// Keys stay below 2^31, so the signed comparison orders them.
inline __m128i MinKeys(__m128i a, __m128i b) {
    const __m128i greater = _mm_cmpgt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(greater, b), _mm_andnot_si128(greater, a));
}
inline uint8_t IndexOfMinKey(__m128i keys) {
    keys = MinKeys(keys, _mm_shuffle_epi32(keys, _MM_SHUFFLE(1, 0, 3, 2)));
    keys = MinKeys(keys, _mm_shuffle_epi32(keys, _MM_SHUFFLE(2, 3, 0, 1)));
    return uint8_t(_mm_cvtsi128_si32(keys));
}
inline __m128i PixelOfTwo(int r, int g, int b) {
    return _mm_set_epi16(0, short(b), short(g), short(r), 0, short(b), short(g), short(r));
}
} // namespace nearest_color_detail
#endif

inline uint8_t NearestColorMap::NearestOfFour(const FineCell& cell, int r, int g, int b) {
#if defined(__SSE2__)
    using namespace nearest_color_detail;
    return IndexOfMinKey(KeysOfFour(&cell, PixelOfTwo(r, g, b)));
#else
    uint32_t best = UINT32_MAX;
    for (const PackedEntry& e : cell.list) {
        const uint32_t key = Key(e, r, g, b);
        best = key < best ? key : best;
    }
    return uint8_t(best);
#endif
}

inline uint8_t NearestColorMap::NearestOfList(const FineCell* cells, unsigned count, int r, int g, int b) {
#if defined(__SSE2__)
    using namespace nearest_color_detail;
    const __m128i pixel = PixelOfTwo(r, g, b);
    __m128i keys = KeysOfFour(&cells[0], pixel);
    for (unsigned i = 1; i < count; ++i)
        keys = MinKeys(keys, KeysOfFour(&cells[i], pixel));
    return IndexOfMinKey(keys);
#else
    uint32_t best = UINT32_MAX;
    for (unsigned i = 0; i < count; ++i) {
        for (const PackedEntry& e : cells[i].list) {
            const uint32_t key = Key(e, r, g, b);
            best = key < best ? key : best;
        }
    }
    return uint8_t(best);
#endif
}
