#pragma once

#include "platform/raster/DibTypes.h"
#include "platform/raster/NearestColorMap.h"

#include <memory>

// A read-only view of a packed picture of any supported depth: its header, its 256-entry colour
// table and its bottom-up rows. Coordinates are counted from the top-left of the picture.
struct DibSource {
    const BitmapInfoHeader* header = nullptr;
    const RgbQuad* colors = nullptr;
    const uint8_t* bits = nullptr;

    static DibSource FromBlock(const BitmapInfo256* info, const uint8_t* bits) {
        return DibSource{&info->bmiHeader, info->bmiColors, bits};
    }
    int Width() const { return header->biWidth; }
    int Height() const { return header->biHeight; }
    int BitCount() const { return header->biBitCount; }
    size_t RowBytes() const { return size_t(DibRowBytes(header->biWidth, header->biBitCount)); }
    const uint8_t* Row(int y) const { return bits + size_t(Height() - 1 - y) * RowBytes(); }
    bool Valid() const;
};

// A memory drawing surface with its own pixel section: 1, 4, 8, 16, 24 or 32 bits per pixel,
// bottom-up rows padded to four bytes, a 256-entry colour table for the indexed depths.
class DibSurface {
public:
    // nullptr when the header describes no supported picture or the pixels cannot be allocated.
    static std::unique_ptr<DibSurface> Create(const BitmapInfoHeader& header, const RgbQuad* colors);
    ~DibSurface();
    DibSurface(const DibSurface&) = delete;
    DibSurface& operator=(const DibSurface&) = delete;

    const BitmapInfoHeader& Header() const { return m_info.bmiHeader; }
    const RgbQuad* Colors() const { return m_info.bmiColors; }
    int Width() const { return m_info.bmiHeader.biWidth; }
    int Height() const { return m_info.bmiHeader.biHeight; }
    int BitCount() const { return m_info.bmiHeader.biBitCount; }
    size_t RowBytes() const { return m_rowBytes; }
    size_t ImageSize() const { return m_info.bmiHeader.biSizeImage; }
    uint8_t* Bits() { return m_bits; }
    const uint8_t* Bits() const { return m_bits; }
    uint8_t* Row(int y) { return m_bits + size_t(Height() - 1 - y) * m_rowBytes; }
    DibSource Source() const { return DibSource{&m_info.bmiHeader, m_info.bmiColors, m_bits}; }

    // Replaces entries [start, start + count) of the colour table; returns how many were set
    // (0 for surfaces without a colour table).
    int SetColorTable(int start, int count, const RgbQuad* colors);
    // The nearest-entry map of the current colour table (indexed surfaces only).
    const NearestColorMap& ColorMap() const;

private:
    DibSurface() = default;
    BitmapInfo256 m_info{};
    size_t m_rowBytes = 0;
    uint8_t* m_bits = nullptr;
    mutable std::shared_ptr<const NearestColorMap> m_map;
};

constexpr ColorRef CLR_INVALID = 0xFFFFFFFFu;

// Scales the source rectangle onto the destination rectangle, nearest neighbour: destination pixel
// (x, y) of the rectangle takes source pixel (sx + x * sw / dw, sy + y * sh / dh). Into an indexed
// surface every colour becomes the nearest entry of its colour table. Pixels outside either picture
// are skipped. Returns false for empty rectangles or an invalid source.
[[nodiscard]] bool StretchBlt(DibSurface& dst, int dx, int dy, int dw, int dh, const DibSource& src, int sx,
                              int sy, int sw, int sh);
// The same without scaling.
[[nodiscard]] bool BitBlt(DibSurface& dst, int dx, int dy, int w, int h, const DibSource& src, int sx,
                          int sy);
// Replaces the colour table of an indexed surface; returns the number of entries set.
int SetDIBColorTable(DibSurface& surface, int start, int count, const RgbQuad* colors);
// The colour of one pixel, or CLR_INVALID outside the picture.
ColorRef GetPixel(const DibSource& src, int x, int y);
inline ColorRef GetPixel(const DibSurface& surface, int x, int y) {
    return GetPixel(surface.Source(), x, y);
}
// Writes one pixel (the nearest entry on indexed surfaces); returns the colour set or CLR_INVALID.
ColorRef SetPixel(DibSurface& surface, int x, int y, ColorRef color);
