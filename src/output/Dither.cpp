/*
 * Turns a true-colour frame into palette indices by nearest colour, with an ordered 8 x 8 pattern
 * or by error diffusion, and shares the rows among threads. Map picks the path: MapChangedRows for
 * the first two modes, Diffuse for the last. Both rely on state kept between calls: one colour map
 * per thread, dropped when the palette changes, and m_last, the previous frame's indices with the
 * pixels they came from, so that unchanged parts can keep their indices. m_last holds for one
 * mode, size, pixel width and palette; a run that maps just part of a frame clears its valid flag.
 */
#include "output/Dither.h"

#include "platform/io/CheckedAlloc.h"
#include "platform/io/ThreadBudget.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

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
                    // The lowest coordinate bits land in the highest bits of v, so neighbours get
                    // thresholds far apart: (x 0, y 0) gives 0, (1, 0) gives 32, (0, 1) gives 32 +
                    // 16 = 48 and (1, 1) gives 16.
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

// Frames smaller than this many pixels a thread are mapped on the calling thread alone.
constexpr int64_t kPixelsPerThread = 65536;

int ThreadsFor(int width, int height) {
    // The product is taken in 64 bits so that a large frame cannot overflow it. 640 x 480 is
    // 307200 pixels, which allows 4 threads at most; a frame below 65536 pixels gives 0, raised to
    // 1 below.
    const int64_t threads =
        std::min<int64_t>(ThreadBudget::Threads(), int64_t(width) * height / kPixelsPerThread);
    return int(std::max<int64_t>(threads, 1));
}

} // namespace

// Part t takes items t, t + used, t + 2 * used and so on, so costly neighbouring items spread over
// the parts. The work gets t as well as the item, because t picks the colour map that no other
// part uses during the run.
template <typename Work>
bool Ditherer::RunShared(int threads, int count, const Work& work) {
    const int used = std::min(threads, count);
    return m_helpers.Run(used, [&](int t) {
        for (int i = t; i < count; i += used)
            work(i, t);
    });
}

// Succeeds with fewer maps than asked for, as long as there is one; callers must therefore limit
// their thread count to m_maps.size(). Maps stay for later frames with the same palette, so cells
// already built are reused.
bool Ditherer::UseMaps(const RgbQuad* palette, int count, int threads) {
    if (m_mapCount != count || std::memcmp(m_mapColors, palette, sizeof(RgbQuad) * size_t(count)) != 0) {
        m_maps.clear();
        m_mapCount = count;
        std::memcpy(m_mapColors, palette, sizeof(RgbQuad) * size_t(count));
    }
    // A map for each part of the work: each builds only the cells its pixels look in.
    while (int(m_maps.size()) < threads) {
        std::unique_ptr<NearestColorMap> map(new (std::nothrow) NearestColorMap(palette, count));
        std::unique_ptr<CachedColorMap> cached(map ? new (std::nothrow) CachedColorMap(std::move(map))
                                                   : nullptr);
        // The list grows only once the map exists, so a failed allocation leaves no null entry
        // behind and the maps made so far remain usable.
        if (!cached || !TryResize(m_maps, m_maps.size() + 1))
            break;
        m_maps.back() = std::move(cached);
    }
    return !m_maps.empty();
}

// Rows are addressed from the top one by signed strides, so a bottom-up picture is passed as its
// last row in memory with a negative stride. An empty frame counts as mapped.
bool Ditherer::Map(int32_t mode, const uint8_t* topRow, ptrdiff_t stride, int width, int height,
                   const RgbQuad* palette, int count, uint8_t* indexTop, ptrdiff_t indexStride,
                   int pixelBytes) {
    if (width <= 0 || height <= 0)
        return true;
    Rows rows{topRow, stride, pixelBytes, nullptr, indexStride};
    rows.indexTop = indexTop;
    if (mode != DITHER_DIFFUSION)
        return MapChangedRows(mode, rows, width, height, palette, count);
    const int wanted = ThreadsFor(width, height);
    if (!UseMaps(palette, count, wanted))
        return false;
    return Diffuse(rows, width, height, palette, count, std::min(wanted, int(m_maps.size())));
}

// The count is compared before the palettes, so memcmp covers the same number of entries on both
// sides. The mode must match too, since diffusion keeps reference pixels and the other modes keep
// whole rows.
bool Ditherer::LastFrame::Continues(int32_t mode_, int width_, int height_, int pixelBytes_, int count_,
                                    const RgbQuad* palette_) const {
    return valid && mode == mode_ && width == width_ && height == height_ && pixelBytes == pixelBytes_ &&
           count == count_ && std::memcmp(palette, palette_, sizeof(RgbQuad) * size_t(count_)) == 0;
}

// The key is stored even when a buffer could not be allocated; valid is then false, and Continues
// refuses the frame whatever the key says.
bool Ditherer::LastFrame::Restart(int32_t mode_, int width_, int height_, int pixelBytes_, int count_,
                                  const RgbQuad* palette_, size_t rowBytes, size_t referenceBytes) {
    valid = TryResize(indices, size_t(width_) * size_t(height_)) && TryResize(rows, rowBytes) &&
            TryResize(reference, referenceBytes);
    mode = mode_;
    width = width_;
    height = height_;
    pixelBytes = pixelBytes_;
    count = count_;
    std::memcpy(palette, palette_, sizeof(RgbQuad) * size_t(count_));
    return valid;
}

// Rows can be reused one by one here because an index depends on nothing but the pixel's colour,
// its position and the palette. Diffusion carries errors from row to row and cannot work this way.
bool Ditherer::MapChangedRows(int32_t mode, const Rows& rows, int width, int height, const RgbQuad* palette,
                              int count) {
    const size_t rowBytes = size_t(width) * size_t(rows.pixelBytes);
    LastFrame& last = m_last;
    const bool same = last.Continues(mode, width, height, rows.pixelBytes, count, palette);
    // A failed Restart is no error: same is false, so every row is mapped, and keep below stays
    // false, so nothing is written to the missing buffers.
    if (!same)
        (void)last.Restart(mode, width, height, rows.pixelBytes, count, palette, rowBytes * size_t(height),
                           0);
    if (!TryResize(m_changedRows, size_t(height))) {
        // After a Restart the buffers do not yet hold this frame, so leaving valid set would let
        // the next call match its rows against meaningless ones.
        last.valid = false;
        return false;
    }
    int changed = 0;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = rows.top + ptrdiff_t(y) * rows.stride;
        uint8_t* out = rows.indexTop + ptrdiff_t(y) * rows.indexStride;
        if (same && std::memcmp(row, &last.rows[rowBytes * size_t(y)], rowBytes) == 0)
            std::memcpy(out, &last.indices[size_t(width) * size_t(y)], size_t(width));
        else
            m_changedRows[size_t(changed++)] = y;
    }
    if (changed == 0)
        return true;
    // The thread count follows the changed rows, not the frame: 100 changed rows of 640 pixels are
    // 64000 pixels and stay on the calling thread.
    const int wanted = ThreadsFor(width, changed);
    if (!UseMaps(palette, count, wanted)) {
        last.valid = false;
        return false;
    }
    const int threads = std::min(wanted, int(m_maps.size()));
    const bool keep = last.valid;
    const bool whole = RunShared(threads, threads, [&](int band, int part) {
        // Splits the changed rows into contiguous runs without gaps or overlap: 10 rows on 3
        // threads give 0-2, 3-5 and 6-9. Each row belongs to one run, so the writes to the output
        // and to m_last need no lock.
        for (int i = int(int64_t(changed) * band / threads); i < int(int64_t(changed) * (band + 1) / threads);
             ++i) {
            const int y = m_changedRows[size_t(i)];
            MapBand(*m_maps[size_t(part)], palette, mode, rows, width, y, y + 1);
            if (keep) {
                std::memcpy(&last.rows[rowBytes * size_t(y)], rows.top + ptrdiff_t(y) * rows.stride,
                            rowBytes);
                std::memcpy(&last.indices[size_t(width) * size_t(y)],
                            rows.indexTop + ptrdiff_t(y) * rows.indexStride, size_t(width));
            }
        }
    });
    if (!whole)
        last.valid = false;
    return whole;
}

void Ditherer::MapBand(CachedColorMap& map, const RgbQuad* palette, int32_t mode, const Rows& rows, int width,
                       int first, int last) {
    const int step = rows.pixelBytes;
    for (int y = first; y < last; ++y) {
        const uint8_t* p = rows.top + ptrdiff_t(y) * rows.stride;
        uint8_t* out = rows.indexTop + ptrdiff_t(y) * rows.indexStride;
        if (mode != DITHER_ORDERED) {
            // A run of one colour is looked up once.
            uint32_t seen = UINT32_MAX;
            uint8_t index = 0;
            for (int x = 0; x < width; ++x, p += step) {
                const uint32_t rgb = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
                if (rgb != seen) {
                    index = map.Nearest(p[2], p[1], p[0]);
                    seen = rgb;
                }
                out[x] = index;
            }
            continue;
        }
        // A run of one colour repeats its indices every 8 pixels.
        const int* bayer = kBayer.value[y & 7];
        uint32_t seen[8] = {UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX,
                            UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX};
        uint8_t index[8] = {};
        for (int x = 0; x < width; ++x, p += step) {
            const uint32_t rgb = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            const int phase = x & 7;
            if (rgb != seen[phase]) {
                seen[phase] = rgb;
                // A colour the palette holds (near enough) is left as it is: an offset would only
                // add noise.
                const uint8_t plain = map.Nearest(p[2], p[1], p[0]);
                const RgbQuad& e = palette[plain];
                const int dr = p[2] - e.rgbRed, dg = p[1] - e.rgbGreen, db = p[0] - e.rgbBlue;
                if (dr * dr + dg * dg + db * db <= kOrderedKeep) {
                    index[phase] = plain;
                } else {
                    // The same offset goes to all three channels, so it shifts brightness rather
                    // than hue. Threshold 48 gives 12 - 8 = 4, and a grey of 100 is looked up as
                    // 104.
                    const int offset = (bayer[phase] >> kOrderedShift) - kOrderedBias;
                    index[phase] =
                        map.Nearest(Clamp8(p[2] + offset), Clamp8(p[1] + offset), Clamp8(p[0] + offset));
                }
            }
            out[x] = index[phase];
        }
    }
}

// The bands have a fixed height and each starts with zero error, so the split does not depend on
// the number of threads. The price is that no error crosses from one band into the next.
bool Ditherer::Diffuse(const Rows& rows, int width, int height, const RgbQuad* palette, int count,
                       int threads) {
    const bool before = m_last.Continues(DITHER_DIFFUSION, width, height, rows.pixelBytes, count, palette);
    if (!before) {
        if (!m_last.Restart(DITHER_DIFFUSION, width, height, rows.pixelBytes, count, palette, 0,
                            size_t(width) * size_t(height) * 3))
            return false;
        // A band that cannot run leaves index 0, which the palette has.
        std::fill(m_last.indices.begin(), m_last.indices.end(), uint8_t(0));
        std::fill(m_last.reference.begin(), m_last.reference.end(), uint8_t(0));
    }
    const int bands = (height + kDiffusionBandRows - 1) / kDiffusionBandRows;
    // Several parts may set this flag at once. No other data is handed over through it, so relaxed
    // order is enough.
    std::atomic<bool> bandsFailed{false};
    const bool whole =
        RunShared(threads, bands,
                  [&](int band, int part) {
                      if (!DiffuseBand(*m_maps[size_t(part)], rows, palette, width, band * kDiffusionBandRows,
                                       std::min(height, (band + 1) * kDiffusionBandRows), before))
                          bandsFailed.store(true, std::memory_order_relaxed);
                  }) &&
        !bandsFailed.load(std::memory_order_relaxed);
    // The frame after a part-mapped one starts afresh.
    if (!whole)
        m_last.valid = false;
    return whole;
}

bool Ditherer::DiffuseBand(CachedColorMap& map, const Rows& rows, const RgbQuad* palette, int width,
                           int first, int last, bool before) {
    // Error rows in sixteenths, with a pixel of margin on either side.
    const size_t rowInts = size_t(width + 2) * 3;
    std::unique_ptr<int[]> errors(new (std::nothrow) int[rowInts * 2]());
    if (!errors)
        return false;
    for (int y = first; y < last; ++y) {
        // The two rows swap roles by the parity of y: what was below becomes here on the next
        // line, and the row already used up is cleared to collect new errors.
        int* here = errors.get() + rowInts * size_t(y & 1);
        int* below = errors.get() + rowInts * size_t((y + 1) & 1);
        std::fill(below, below + rowInts, 0);
        const uint8_t* row = rows.top + ptrdiff_t(y) * rows.stride;
        uint8_t* out = rows.indexTop + ptrdiff_t(y) * rows.indexStride;
        // Even rows run left to right and odd rows right to left, so errors do not all drift to
        // one side.
        const bool forward = (y & 1) == 0;
        const int step = forward ? 1 : -1;
        for (int i = 0; i < width; ++i) {
            const int x = forward ? i : width - 1 - i;
            const uint8_t* p = row + ptrdiff_t(rows.pixelBytes) * x;
            const int source[3] = {p[2], p[1], p[0]};
            const size_t at = size_t(y) * size_t(width) + size_t(x);
            uint8_t* reference = &m_last.reference[at * 3];
            // The reference is the source colour from when the index was last chosen, not the
            // previous frame's. A kept pixel leaves it alone, so small changes add up until they
            // pass the threshold. A kept pixel also passes on no error, and what its neighbours
            // sent it is dropped.
            if (before && std::abs(source[0] - reference[0]) <= kStillThreshold &&
                std::abs(source[1] - reference[1]) <= kStillThreshold &&
                std::abs(source[2] - reference[2]) <= kStillThreshold) {
                // Still, unless the palette holds its colour exactly: a slow drift then lands on it.
                const uint8_t exact = map.Nearest(p[2], p[1], p[0]);
                const RgbQuad& e = palette[exact];
                if (exact == m_last.indices[at] || e.rgbRed != p[2] || e.rgbGreen != p[1] ||
                    e.rgbBlue != p[0]) {
                    out[x] = m_last.indices[at];
                    continue;
                }
            }
            const int* incoming = &here[size_t(x + 1) * 3];
            int wanted[3];
            for (int c = 0; c < 3; ++c)
                wanted[c] = Clamp8(source[c] + std::clamp(incoming[c] / 16, -kMaxError, kMaxError));
            const uint8_t index = map.Nearest(uint8_t(wanted[0]), uint8_t(wanted[1]), uint8_t(wanted[2]));
            out[x] = index;
            m_last.indices[at] = index;
            // Stores the source and not the corrected colour; otherwise the diffused error itself
            // would look like movement in the next frame.
            reference[0] = uint8_t(source[0]);
            reference[1] = uint8_t(source[1]);
            reference[2] = uint8_t(source[2]);
            const int chosen[3] = {palette[index].rgbRed, palette[index].rgbGreen, palette[index].rgbBlue};
            for (int c = 0; c < 3; ++c) {
                // An error of a unit is noise, not a shade to make up: passed on, it would move
                // neighbours between entries a unit apart and speckle an area the palette fits.
                const int raw = wanted[c] - chosen[c];
                const int e = std::abs(raw) <= kDeadZone ? 0 : raw;
                // The weights 7, 3, 5 and 1 add up to the 16 that the reader divides by. An error
                // of 16 beyond the dead zone adds 112, 48, 80 and 16, which is 7, 3, 5 and 1
                // units. Using step mirrors the pattern on odd rows, and the margin takes what
                // falls off either end.
                here[size_t(x + 1 + step) * 3 + size_t(c)] += e * 7;
                below[size_t(x + 1 - step) * 3 + size_t(c)] += e * 3;
                below[size_t(x + 1) * 3 + size_t(c)] += e * 5;
                below[size_t(x + 1 + step) * 3 + size_t(c)] += e;
            }
        }
    }
    return true;
}
