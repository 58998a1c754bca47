#include "output/Dither.h"

#include "platform/raster/NearestColorMap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The Bayer 8 x 8 threshold matrix, 0 to 63.
struct BayerMatrix {
    int value[8][8];
    constexpr BayerMatrix() : value() {
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                int v = 0;
                for (int bit = 0; bit < 3; ++bit) {
                    const int xb = (x >> bit) & 1, yb = (y >> bit) & 1;
                    v |= ((xb ^ yb) << (2 * (2 - bit) + 1)) | (yb << (2 * (2 - bit)));
                }
                value[y][x] = v;
            }
    }
};
constexpr BayerMatrix kBayer{};

// Offsets of -8 to +7 units: about half the spacing of a 256-colour palette's entries.
constexpr int kOrderedShift = 2;
constexpr int kOrderedBias = 8;

uint8_t Clamp8(int v) {
    return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

} // namespace

void Ditherer::Map(int32_t mode, const uint8_t* topRow, ptrdiff_t stride, int width, int height,
                   const RgbQuad* palette, int count, uint8_t* indexTop, ptrdiff_t indexStride) {
    if (width <= 0 || height <= 0)
        return;
    if (mode == DITHER_DIFFUSION) {
        Diffuse(topRow, stride, width, height, palette, count, indexTop, indexStride);
        return;
    }
    const auto map = NearestColorMap::ForTable(palette, count);
    for (int y = 0; y < height; ++y) {
        const uint8_t* p = topRow + ptrdiff_t(y) * stride;
        uint8_t* out = indexTop + ptrdiff_t(y) * indexStride;
        const int* bayer = kBayer.value[y & 7];
        for (int x = 0; x < width; ++x, p += 3) {
            const int offset = mode == DITHER_ORDERED ? (bayer[x & 7] >> kOrderedShift) - kOrderedBias : 0;
            out[x] = map->Nearest(Clamp8(p[2] + offset), Clamp8(p[1] + offset), Clamp8(p[0] + offset));
        }
    }
}

void Ditherer::Diffuse(const uint8_t* topRow, ptrdiff_t stride, int width, int height, const RgbQuad* palette,
                       int count, uint8_t* indexTop, ptrdiff_t indexStride) {
    const auto map = NearestColorMap::ForTable(palette, count);
    const size_t pixels = size_t(width) * size_t(height);
    // Kept indices mean something only against the same palette and size.
    if (m_valid && (m_width != width || m_height != height || m_count != count ||
                    std::memcmp(m_palette, palette, sizeof(RgbQuad) * size_t(count)) != 0))
        m_valid = false;
    if (!m_valid) {
        m_reference.assign(pixels * 3, 0);
        m_indices.assign(pixels, 0);
        m_width = width;
        m_height = height;
        m_count = count;
        std::memcpy(m_palette, palette, sizeof(RgbQuad) * size_t(count));
    }
    // Error rows in sixteenths, with a pixel of margin on either side.
    const size_t rowInts = size_t(width + 2) * 3;
    m_error[0].assign(rowInts, 0);
    m_error[1].assign(rowInts, 0);
    for (int y = 0; y < height; ++y) {
        std::vector<int>& here = m_error[y & 1];
        std::vector<int>& below = m_error[(y + 1) & 1];
        std::fill(below.begin(), below.end(), 0);
        const uint8_t* row = topRow + ptrdiff_t(y) * stride;
        uint8_t* out = indexTop + ptrdiff_t(y) * indexStride;
        const bool forward = (y & 1) == 0;
        const int step = forward ? 1 : -1;
        for (int i = 0; i < width; ++i) {
            const int x = forward ? i : width - 1 - i;
            const uint8_t* p = row + 3 * x;
            const int source[3] = {p[2], p[1], p[0]};
            const size_t at = size_t(y) * size_t(width) + size_t(x);
            uint8_t* reference = &m_reference[at * 3];
            if (m_valid && std::abs(source[0] - reference[0]) <= kStillThreshold &&
                std::abs(source[1] - reference[1]) <= kStillThreshold &&
                std::abs(source[2] - reference[2]) <= kStillThreshold) {
                // Still, unless the palette holds its colour exactly: a slow drift then lands on it.
                const uint8_t exact = map->Nearest(p[2], p[1], p[0]);
                const RgbQuad& e = palette[exact];
                if (exact == m_indices[at] || e.rgbRed != p[2] || e.rgbGreen != p[1] || e.rgbBlue != p[0]) {
                    out[x] = m_indices[at];
                    continue;
                }
            }
            const int* incoming = &here[size_t(x + 1) * 3];
            int wanted[3];
            for (int c = 0; c < 3; ++c)
                wanted[c] = Clamp8(source[c] + std::clamp(incoming[c] / 16, -kMaxError, kMaxError));
            const uint8_t index = map->Nearest(uint8_t(wanted[0]), uint8_t(wanted[1]), uint8_t(wanted[2]));
            out[x] = index;
            m_indices[at] = index;
            reference[0] = uint8_t(source[0]);
            reference[1] = uint8_t(source[1]);
            reference[2] = uint8_t(source[2]);
            const int chosen[3] = {palette[index].rgbRed, palette[index].rgbGreen, palette[index].rgbBlue};
            for (int c = 0; c < 3; ++c) {
                // An error of a unit is noise, not a shade to make up: passed on, it would move
                // neighbours between entries a unit apart and speckle an area the palette fits.
                const int raw = wanted[c] - chosen[c];
                const int e = std::abs(raw) <= kDeadZone ? 0 : raw;
                here[size_t(x + 1 + step) * 3 + size_t(c)] += e * 7;
                below[size_t(x + 1 - step) * 3 + size_t(c)] += e * 3;
                below[size_t(x + 1) * 3 + size_t(c)] += e * 5;
                below[size_t(x + 1 + step) * 3 + size_t(c)] += e;
            }
        }
    }
    m_valid = true;
}
