#include "documents/Palette.h"

#include "platform/raster/PixelAccess.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

namespace {

// The boxes of the 256 entries with an index of which boxes touch each cell of the colour cube
// (8 units a side), so that a pixel is compared only with the boxes of its own cell. Within a
// cell the boxes are kept as a bit set, read from the lowest entry up: the first box found is the
// first box of the whole table that holds the pixel.
class BoxIndex {
public:
    static constexpr int kCellShift = 3;
    static constexpr int kCellsPerAxis = 256 >> kCellShift;
    static constexpr int kWords = kPaletteEntries / 64;

    explicit BoxIndex(int parameter) : m_parameter(parameter) {}

    void Place(int entry, uint8_t r, uint8_t g, uint8_t b) {
        if (m_placed[entry])
            Mark(entry, false);
        m_low[entry] = Lanes(Low(r), Low(g), Low(b));
        m_high[entry] = Lanes(High(r), High(g), High(b));
        m_placed[entry] = true;
        Mark(entry, true);
    }

    // The first entry whose box holds the colour, or -1.
    int Find(uint8_t r, uint8_t g, uint8_t b) const {
        const uint64_t v = Lanes(r, g, b);
        const uint64_t* words = m_cells[Cell(r >> kCellShift, g >> kCellShift, b >> kCellShift)];
        for (int w = 0; w < kWords; ++w) {
            for (uint64_t bits = words[w]; bits; bits &= bits - 1) {
                const int e = w * 64 + std::countr_zero(bits);
                if (Holds(e, v))
                    return e;
            }
        }
        return -1;
    }

private:
    // A colour as three 16-bit lanes, so that one subtraction per bound compares all three channels:
    // a lane's top bit stays set exactly when the bound is not crossed.
    static constexpr uint64_t kTopBits = 0x0000800080008000u;
    static uint64_t Lanes(unsigned r, unsigned g, unsigned b) {
        return uint64_t(r) | uint64_t(g) << 16 | uint64_t(b) << 32;
    }
    bool Holds(int e, uint64_t v) const {
        return ((v + kTopBits - m_low[e]) & (m_high[e] + kTopBits - v) & kTopBits) == kTopBits;
    }
    unsigned Low(uint8_t v) const { return unsigned(std::max(0, v - m_parameter)); }
    unsigned High(uint8_t v) const { return unsigned(std::min(255, v + m_parameter)); }
    static int Cell(int r, int g, int b) { return (r * kCellsPerAxis + g) * kCellsPerAxis + b; }
    static int Channel(uint64_t lanes, int c) { return int((lanes >> (16 * c)) & 0xFF); }

    void Mark(int entry, bool on) {
        int lo[3], hi[3];
        for (int c = 0; c < 3; ++c) {
            lo[c] = Channel(m_low[entry], c) >> kCellShift;
            hi[c] = Channel(m_high[entry], c) >> kCellShift;
        }
        const uint64_t bit = uint64_t(1) << (entry & 63);
        for (int r = lo[0]; r <= hi[0]; ++r)
            for (int g = lo[1]; g <= hi[1]; ++g)
                for (int b = lo[2]; b <= hi[2]; ++b) {
                    uint64_t& word = m_cells[Cell(r, g, b)][entry >> 6];
                    word = on ? (word | bit) : (word & ~bit);
                }
    }

    int m_parameter;
    uint64_t m_low[kPaletteEntries] = {};
    uint64_t m_high[kPaletteEntries] = {};
    bool m_placed[kPaletteEntries] = {};
    uint64_t m_cells[kCellsPerAxis * kCellsPerAxis * kCellsPerAxis][kWords] = {};
};

// Counts, cursor and threshold of one build.
class OptimalBuild {
public:
    OptimalBuild(RgbQuad* palette, int parameter) : m_palette(palette), m_index(parameter) {
        for (int e = 0; e < kPaletteEntries; ++e)
            m_index.Place(e, palette[e].rgbRed, palette[e].rgbGreen, palette[e].rgbBlue);
    }

    // Counts one pixel; returns the entry that holds it now.
    int Add(uint8_t r, uint8_t g, uint8_t b) {
        const int entry = m_index.Find(r, g, b);
        if (entry >= 0) {
            ++m_count[entry];
            return entry;
        }
        const int slot = ChooseSlot();
        m_palette[slot] = RgbQuad{b, g, r, 0};
        m_count[slot] = 1;
        m_index.Place(slot, r, g, b);
        return slot;
    }

    // Every row of one depth, from the top row down. A pixel of the same colour as the one before
    // lands in the same entry: either the entry that held the previous one, or the entry it has just
    // replaced, whose box is now the only one holding that colour.
    template <int Bits>
    void AddRows(const DibSource& picture) {
        ColorRef previous = CLR_INVALID;
        int previousEntry = -1;
        for (int y = 0; y < picture.Height(); ++y) {
            const uint8_t* row = picture.Row(y);
            for (int x = 0; x < picture.Width(); ++x) {
                const ColorRef c = pixel::Read<Bits>(row, x);
                if (c == previous) {
                    ++m_count[previousEntry];
                    continue;
                }
                previousEntry = Add(RedOf(c), GreenOf(c), BlueOf(c));
                previous = c;
            }
        }
    }

private:
    // From the cursor, the first slot whose count does not exceed the threshold. A whole round
    // without success raises the threshold by one and starts again at the same slot; rounds that
    // must fail (every count above the threshold) are passed over by raising it to the smallest
    // count at once, which ends at the same slot and threshold.
    int ChooseSlot() {
        int moves = 0;
        while (m_count[m_cursor] > m_threshold) {
            m_cursor = (m_cursor + 1) % kPaletteEntries;
            if (++moves == kPaletteEntries) {
                m_threshold = *std::min_element(m_count, m_count + kPaletteEntries);
                moves = 0;
            }
        }
        return m_cursor;
    }

    RgbQuad* m_palette;
    BoxIndex m_index;
    int64_t m_count[kPaletteEntries] = {};
    int m_cursor = 0;
    int64_t m_threshold = 0;
};

} // namespace

bool BuildOptimalPalette(const DibSource& picture, int parameter, RgbQuad* palette) {
    if (!picture.Valid())
        return false;
    if (picture.BitCount() <= 8) {
        std::memcpy(palette, picture.colors, sizeof(Palette));
        return true;
    }
    std::unique_ptr<OptimalBuild> build(new (std::nothrow)
                                            OptimalBuild(palette, std::clamp(parameter, 0, 255)));
    if (!build)
        return false;
    switch (picture.BitCount()) {
    case 16:
        build->AddRows<16>(picture);
        break;
    case 24:
        build->AddRows<24>(picture);
        break;
    default:
        build->AddRows<32>(picture);
        break;
    }
    return true;
}
