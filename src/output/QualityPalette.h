#pragma once

#include "platform/raster/DibSurface.h"

#include <cstdint>
#include <vector>

// Colours counted at 6 bits a channel, each cell keeping the sums of its exact colours so that a
// cell stands for their mean.
class ColorHistogram {
public:
    static constexpr int kBits = 6;
    static constexpr int kSide = 1 << kBits;
    static constexpr int kCells = kSide * kSide * kSide;
    // The cell of a colour.
    static constexpr size_t CellOf(uint8_t r, uint8_t g, uint8_t b) {
        constexpr int drop = 8 - kBits;
        return size_t(r >> drop) << (2 * kBits) | size_t(g >> drop) << kBits | size_t(b >> drop);
    }

    struct Cell {
        uint64_t count = 0;
        uint64_t red = 0, green = 0, blue = 0;
        double squares = 0; // sum of r^2 + g^2 + b^2
    };

    // An exact colour counted, while there are no more than kExactMax of them.
    struct Exact {
        uint32_t rgb; // 0xRRGGBB
        uint64_t count;
    };
    static constexpr size_t kExactMax = 16384;

    ColorHistogram()
        : m_cells(kCells), m_seen(size_t(1) << 18), m_exactKeys(kExactSlots), m_exactCounts(kExactSlots) {}

    void Add(uint8_t r, uint8_t g, uint8_t b) {
        if (!m_seen.empty())
            See(uint32_t(r) << 16 | uint32_t(g) << 8 | b);
        Count(r, g, b, 1);
    }
    // Every step-th pixel of every step-th row of a picture of any depth. False for a picture that
    // cannot be read.
    bool AddPicture(const DibSource& picture, int step);
    // Every step-th pixel of a row of `width` pixels of 3 or 4 bytes (blue, green, red first); and
    // the same counted `times` over without being noted as seen, for a row added before.
    void AddRow(const uint8_t* row, int width, int pixelBytes, int step);
    void CountRowAgain(const uint8_t* row, int width, int pixelBytes, int step, uint64_t times);

    // Notes the exact colours of every pixel of a picture of 24 or 32 bits, without counting them,
    // while they are few: a colour that the sampled pixels miss still keeps a palette exact.
    void SeeAll(const DibSource& picture);

    const std::vector<Cell>& Cells() const { return m_cells; }
    uint64_t Total() const;
    // The exact colours counted (0xRRGGBB), while there are no more than 256 of them; empty after.
    const std::vector<uint32_t>& FewColors() const { return m_few; }
    // The colours counted, each with its count, while there are no more than kExactMax of them; empty
    // after.
    std::vector<Exact> ExactColors() const;

private:
    // Counts a colour `times` over: sums of whole numbers far below 2^53, so the same as counting it
    // once `times` times.
    void Count(uint8_t r, uint8_t g, uint8_t b, uint64_t times) {
        Cell& cell = m_cells[CellOf(r, g, b)];
        cell.count += times;
        cell.red += times * r;
        cell.green += times * g;
        cell.blue += times * b;
        cell.squares += double(times * uint64_t(r * r + g * g + b * b));
        if (!m_exactKeys.empty())
            CountExactly(uint32_t(r) << 16 | uint32_t(g) << 8 | b, times);
    }
    void CountExactly(uint32_t rgb, uint64_t times) {
        // Open addressing by a multiplicative hash; a key is the colour plus one, 0 an empty slot.
        for (size_t at = (rgb * 0x9E3779B1u) >> (32 - kExactBits);; at = (at + 1) & (kExactSlots - 1)) {
            uint32_t& key = m_exactKeys[at];
            if (key == rgb + 1) {
                m_exactCounts[at] += times;
                return;
            }
            if (key == 0) {
                if (++m_exactCount > kExactMax) {
                    m_exactKeys = {};
                    m_exactCounts = {};
                    return;
                }
                key = rgb + 1;
                m_exactCounts[at] = times;
                return;
            }
        }
    }
    void See(uint32_t rgb) {
        uint64_t& word = m_seen[rgb >> 6];
        const uint64_t bit = uint64_t(1) << (rgb & 63);
        if (word & bit)
            return;
        word |= bit;
        m_few.push_back(rgb);
        if (m_few.size() > 256) {
            m_few.clear();
            m_seen.clear();
            m_seen.shrink_to_fit();
        }
    }

    static constexpr int kExactBits = 15; // twice the slots of the colours held at most
    static constexpr size_t kExactSlots = size_t(1) << kExactBits;
    static_assert(kExactSlots >= 2 * kExactMax);

    std::vector<Cell> m_cells;
    std::vector<uint64_t> m_seen; // a bit per colour, while they are few
    std::vector<uint32_t> m_few;
    std::vector<uint32_t> m_exactKeys; // empty once there are too many colours
    std::vector<uint64_t> m_exactCounts;
    size_t m_exactCount = 0;
};

// Builds a palette of `colors` entries (1 to 256, counting the fixed ones) for the colours of the
// histogram: its exact colours when there are no more than the entries to fill, else Wu's
// variance-minimising cut of the colour cube into boxes, then `perceptualPasses` k-means passes over
// the cells in OKLab, a perceptual space, and a last one in red, green and blue as the mapping measures.
// While the histogram holds its colours exactly (up to kExactMax), the boxes are followed instead by
// entries added where the colours lie farthest from any and k-means passes over the exact colours in
// red, green and blue, so that colours closer than a cell (a gradient's steps, text's edges) stay apart.
// Entries marked in `fixed` keep their colour and take part in the passes as colours pixels may be
// mapped to; the others are filled from index 0 up, and those left over repeat the first built entry, so
// that the exact nearest-entry mapping never picks them. False, with the palette unchanged, for an
// empty histogram.
constexpr int kPerceptualPasses = 4;
[[nodiscard]] bool BuildQualityPalette(const ColorHistogram& histogram, int colors, const bool fixed[256],
                                       RgbQuad* palette, int perceptualPasses = kPerceptualPasses);

// The sum of squared distances from each colour of the histogram (a cell's mean) to the nearest
// entry of a table: how well a palette fits.
double PaletteError(const ColorHistogram& histogram, const RgbQuad* palette, int count);
// The same with distances in OKLab (not squared): how well a palette fits as the eye sees it.
double PerceptualError(const ColorHistogram& histogram, const RgbQuad* palette, int count);
