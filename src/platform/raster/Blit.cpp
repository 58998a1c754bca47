#include "platform/raster/DibSurface.h"
#include "platform/raster/PixelAccess.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

struct BlitPlan {
    int dstX = 0, dstY = 0;   // destination rectangle origin on the surface
    int first = 0, last = 0;  // destination columns of the rectangle to fill, [first, last)
    int top = 0, bottom = 0;  // destination rows of the rectangle to fill, [top, bottom)
    std::vector<int> sourceX; // per filled column, the source column
    std::vector<int> sourceY; // per filled row, the source row
    bool separate = true;     // source and destination pixels do not overlap in memory
};

// The source coordinate origin + i * sourceExtent / destExtent for each destination offset i of
// [from, to). The coordinates never decrease along the axis, so the offsets whose coordinate lies
// inside the source form one range: [from, to) is narrowed to it. False when it is empty.
bool MapAxis(int& from, int& to, int64_t origin, int64_t sourceExtent, int64_t destExtent, int sourceSize,
             std::vector<int>& map) {
    const auto at = [&](int i) { return origin + int64_t(i) * sourceExtent / destExtent; };
    while (from < to && at(from) < 0)
        ++from;
    while (from < to && at(to - 1) >= sourceSize)
        --to;
    if (from >= to)
        return false;
    map.resize(size_t(to - from));
    for (int i = from; i < to; ++i)
        map[size_t(i - from)] = int(at(i));
    return true;
}

bool Overlap(const uint8_t* a, size_t aBytes, const uint8_t* b, size_t bBytes) {
    const auto pa = reinterpret_cast<uintptr_t>(a), pb = reinterpret_cast<uintptr_t>(b);
    return pa < pb + bBytes && pb < pa + aBytes;
}

// When a destination row takes the same source row as the one above it, the row above is copied:
// the same pixels give the same result. Not for depths below a byte, whose rows may start or end
// inside a byte, nor when the source is the destination itself.
template <int DB>
bool RepeatRow(DibSurface& dst, const BlitPlan& plan, int y) {
    if constexpr (DB < 8) {
        return false;
    } else {
        if (!plan.separate || y == plan.top ||
            plan.sourceY[size_t(y - plan.top)] != plan.sourceY[size_t(y - 1 - plan.top)])
            return false;
        constexpr size_t bytes = DB / 8;
        const size_t offset = size_t(plan.dstX + plan.first) * bytes;
        std::memcpy(dst.Row(plan.dstY + y) + offset, dst.Row(plan.dstY + y - 1) + offset,
                    size_t(plan.last - plan.first) * bytes);
        return true;
    }
}

// One row of full colour onto a 256-entry table: the hot path of every 8-bit output. The output
// pointer is declared unaliased so that the map's state stays in registers across the stores.
template <int SB>
void MapRowToIndexed(const uint8_t* __restrict srcRow, uint8_t* __restrict out, const int* __restrict sourceX,
                     int first, int last, const NearestColorMap& map) {
    if (map.IsGrid()) {
        for (int x = first; x < last; ++x) {
            const uint32_t v = pixel::Read<SB>(srcRow, sourceX[x]);
            out[x] = map.GridNearest(RedOf(v), GreenOf(v), BlueOf(v));
        }
        return;
    }
    // Runs of one colour (flat areas, scaled-up pixels) look the entry up once.
    uint32_t lastColor = 0xFFFFFFFFu;
    uint8_t lastIndex = 0;
    for (int x = first; x < last; ++x) {
        const uint32_t v = pixel::Read<SB>(srcRow, sourceX[x]);
        if (v != lastColor) {
            lastColor = v;
            lastIndex = map.Nearest(RedOf(v), GreenOf(v), BlueOf(v));
        }
        out[x] = lastIndex;
    }
}

template <int SB, int DB>
void Kernel(DibSurface& dst, const DibSource& src, const BlitPlan& plan, const uint32_t* lut) {
    const int* sourceX = plan.sourceX.data() - plan.first;
    for (int y = plan.top; y < plan.bottom; ++y) {
        if (RepeatRow<DB>(dst, plan, y))
            continue;
        const uint8_t* srcRow = src.Row(plan.sourceY[size_t(y - plan.top)]);
        uint8_t* dstRow = dst.Row(plan.dstY + y);
        if constexpr (SB > 8 && DB == 8) {
            MapRowToIndexed<SB>(srcRow, dstRow + plan.dstX, sourceX, plan.first, plan.last, dst.ColorMap());
            continue;
        }
        for (int x = plan.first; x < plan.last; ++x) {
            uint32_t v = pixel::Read<SB>(srcRow, sourceX[x]);
            if constexpr (SB <= 8)
                v = lut[v];
            else if constexpr (DB <= 8)
                v = dst.ColorMap().Nearest(RedOf(v), GreenOf(v), BlueOf(v));
            pixel::Write<DB>(dstRow, plan.dstX + x, v);
        }
    }
}

// Four pixels at a time through one 32-bit load and store: faster than the byte loop the compiler
// vectorises itself.
void TranslateRow(const uint8_t* __restrict in, uint8_t* __restrict out, int width,
                  const uint8_t* __restrict table) {
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        uint32_t v;
        std::memcpy(&v, in + x, 4);
        const uint32_t r = uint32_t(table[v & 0xFF]) | uint32_t(table[(v >> 8) & 0xFF]) << 8 |
                           uint32_t(table[(v >> 16) & 0xFF]) << 16 | uint32_t(table[v >> 24]) << 24;
        std::memcpy(out + x, &r, 4);
    }
    for (; x < width; ++x)
        out[x] = table[in[x]];
}

void ScaleRow(const uint8_t* __restrict in, uint8_t* __restrict out, const int* __restrict sourceX, int width,
              const uint8_t* __restrict table) {
    for (int x = 0; x < width; ++x)
        out[x] = table[in[sourceX[x]]];
}

// 8 bits onto 8 bits, the output's own blit: each row translated through a byte table, or copied
// when every index maps to itself; unscaled rows read the source straight through.
void Kernel8To8(DibSurface& dst, const DibSource& src, const BlitPlan& plan, const uint32_t* lut) {
    uint8_t table[kPaletteEntries];
    bool identity = true;
    for (int i = 0; i < kPaletteEntries; ++i) {
        table[i] = uint8_t(lut[i]);
        identity = identity && lut[i] == uint32_t(i);
    }
    const int width = plan.last - plan.first;
    const int* sourceX = plan.sourceX.data();
    // Steps between columns are all 0 or 1 (enlarging) or all at least 1 (shrinking), so a span of
    // width - 1 means each column is the next.
    const bool unscaled = sourceX[width - 1] - sourceX[0] == width - 1;
    for (int y = plan.top; y < plan.bottom; ++y) {
        if (RepeatRow<8>(dst, plan, y))
            continue;
        const uint8_t* srcRow = src.Row(plan.sourceY[size_t(y - plan.top)]);
        uint8_t* out = dst.Row(plan.dstY + y) + plan.dstX + plan.first;
        if (unscaled) {
            const uint8_t* in = srcRow + sourceX[0];
            if (identity)
                std::memcpy(out, in, size_t(width));
            else
                TranslateRow(in, out, width, table);
        } else {
            ScaleRow(srcRow, out, sourceX, width, table);
        }
    }
}

template <int SB>
void DispatchDest(DibSurface& dst, const DibSource& src, const BlitPlan& plan, const uint32_t* lut) {
    switch (dst.BitCount()) {
    case 1:
        return Kernel<SB, 1>(dst, src, plan, lut);
    case 4:
        return Kernel<SB, 4>(dst, src, plan, lut);
    case 8:
        return Kernel<SB, 8>(dst, src, plan, lut);
    case 16:
        return Kernel<SB, 16>(dst, src, plan, lut);
    case 24:
        return Kernel<SB, 24>(dst, src, plan, lut);
    default:
        return Kernel<SB, 32>(dst, src, plan, lut);
    }
}

} // namespace

bool StretchBlt(DibSurface& dst, int dx, int dy, int dw, int dh, const DibSource& src, int sx, int sy, int sw,
                int sh) {
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || !src.Valid())
        return false;
    BlitPlan plan;
    plan.dstX = dx;
    plan.dstY = dy;
    plan.first = int(std::max<int64_t>(0, -int64_t(dx)));
    plan.last = int(std::min<int64_t>(dw, int64_t(dst.Width()) - dx));
    plan.top = int(std::max<int64_t>(0, -int64_t(dy)));
    plan.bottom = int(std::min<int64_t>(dh, int64_t(dst.Height()) - dy));
    if (plan.first >= plan.last || plan.top >= plan.bottom ||
        !MapAxis(plan.first, plan.last, sx, sw, dw, src.Width(), plan.sourceX) ||
        !MapAxis(plan.top, plan.bottom, sy, sh, dh, src.Height(), plan.sourceY))
        return true;
    plan.separate = !Overlap(dst.Bits(), dst.ImageSize(), src.bits, src.RowBytes() * size_t(src.Height()));

    // Indexed sources go through their colour table once: each entry's destination value.
    uint32_t lut[kPaletteEntries] = {};
    const int srcBits = src.BitCount();
    if (srcBits <= 8) {
        const int n = 1 << srcBits;
        for (int i = 0; i < n; ++i) {
            const RgbQuad& q = src.colors[i];
            lut[i] = dst.BitCount() <= 8 ? dst.ColorMap().Nearest(q.rgbRed, q.rgbGreen, q.rgbBlue)
                                         : pixel::ColorOf(q);
        }
    }
    if (srcBits == 8 && dst.BitCount() == 8 && plan.separate) {
        Kernel8To8(dst, src, plan, lut);
        return true;
    }
    switch (srcBits) {
    case 1:
        DispatchDest<1>(dst, src, plan, lut);
        break;
    case 4:
        DispatchDest<4>(dst, src, plan, lut);
        break;
    case 8:
        DispatchDest<8>(dst, src, plan, lut);
        break;
    case 16:
        DispatchDest<16>(dst, src, plan, lut);
        break;
    case 24:
        DispatchDest<24>(dst, src, plan, lut);
        break;
    default:
        DispatchDest<32>(dst, src, plan, lut);
        break;
    }
    return true;
}

bool BitBlt(DibSurface& dst, int dx, int dy, int w, int h, const DibSource& src, int sx, int sy) {
    return StretchBlt(dst, dx, dy, w, h, src, sx, sy, w, h);
}
