#include "platform/raster/DibSurface.h"
#include "platform/raster/PixelAccess.h"

#include <algorithm>
#include <vector>

namespace {

struct BlitPlan {
    int dstX = 0, dstY = 0;   // destination rectangle origin on the surface
    int first = 0, last = 0;  // destination columns of the rectangle to fill, [first, last)
    int top = 0, bottom = 0;  // destination rows of the rectangle to fill, [top, bottom)
    std::vector<int> sourceX; // per filled column, the source column or -1
    std::vector<int> sourceY; // per filled row, the source row or -1
};

// The source coordinate for each destination offset of [from, to): origin + i * sourceExtent /
// destExtent, or -1 outside the source.
std::vector<int> MapAxis(int from, int to, int64_t origin, int64_t sourceExtent, int64_t destExtent,
                         int sourceSize) {
    std::vector<int> map(size_t(std::max(0, to - from)));
    for (int i = from; i < to; ++i) {
        const int64_t s = origin + int64_t(i) * sourceExtent / destExtent;
        map[size_t(i - from)] = (s >= 0 && s < sourceSize) ? int(s) : -1;
    }
    return map;
}

// One row of full colour onto a 256-entry table: the hot path of every 8-bit output. The output
// pointer is declared unaliased so that the map's state stays in registers across the stores.
template <int SB>
void MapRowToIndexed(const uint8_t* __restrict srcRow, uint8_t* __restrict out, const int* __restrict sourceX,
                     int first, int last, const NearestColorMap& map) {
    // Runs of one colour (flat areas, scaled-up pixels) look the entry up once.
    uint32_t lastColor = 0xFFFFFFFFu;
    uint8_t lastIndex = 0;
    for (int x = first; x < last; ++x) {
        const int sx = sourceX[x];
        if (sx < 0)
            continue;
        const uint32_t v = pixel::Read<SB>(srcRow, sx);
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
        const int sy = plan.sourceY[size_t(y - plan.top)];
        if (sy < 0)
            continue;
        const uint8_t* srcRow = src.Row(sy);
        uint8_t* dstRow = dst.Row(plan.dstY + y);
        if constexpr (SB > 8 && DB == 8) {
            MapRowToIndexed<SB>(srcRow, dstRow + plan.dstX, sourceX, plan.first, plan.last, dst.ColorMap());
            continue;
        }
        for (int x = plan.first; x < plan.last; ++x) {
            const int sx = sourceX[x];
            if (sx < 0)
                continue;
            uint32_t v = pixel::Read<SB>(srcRow, sx);
            if constexpr (SB <= 8)
                v = lut[v];
            else if constexpr (DB <= 8)
                v = dst.ColorMap().Nearest(RedOf(v), GreenOf(v), BlueOf(v));
            pixel::Write<DB>(dstRow, plan.dstX + x, v);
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
    if (plan.first >= plan.last || plan.top >= plan.bottom)
        return true;
    plan.sourceX = MapAxis(plan.first, plan.last, sx, sw, dw, src.Width());
    plan.sourceY = MapAxis(plan.top, plan.bottom, sy, sh, dh, src.Height());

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
