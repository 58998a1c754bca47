/*
 * Owns the pixels and colour table of a memory picture and reads or writes its single pixels.
 * Create checks the header, allocates zeroed rows and stores a normalised header, from which the
 * size accessors answer. The pixel functions turn the run-time depth into a template argument, so
 * each depth gets its own access code. Writes to indexed surfaces go through the nearest-colour
 * map, which is built on first use and dropped when the table changes.
 */
#include "platform/raster/DibSurface.h"

#include "platform/raster/AllocationFailure.h"
#include "platform/raster/MovableMemory.h"
#include "platform/raster/PixelAccess.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

bool DibSource::Valid() const {
    return header && bits && colors && header->biWidth > 0 && header->biHeight > 0 &&
           IsSupportedBitCount(header->biBitCount);
}

std::unique_ptr<DibSurface> DibSurface::Create(const BitmapInfoHeader& header, const RgbQuad* colors) {
    if (header.biWidth <= 0 || header.biHeight <= 0 || !IsSupportedBitCount(header.biBitCount))
        return nullptr;
    const uint64_t size = DibImageSize(header.biWidth, header.biHeight, header.biBitCount);
    if (size == 0)
        return nullptr;
    // The size is still 64 bits wide here, so an oversized picture is refused before the casts to
    // size_t and uint32_t below.
    if (size > kMaxBlockBytes) {
        NoteAllocationFailure(AllocationFailure::TooLarge);
        return nullptr;
    }
    std::unique_ptr<DibSurface> surface(new (std::nothrow) DibSurface);
    if (surface)
        surface->m_bits = static_cast<uint8_t*>(std::calloc(size_t(size), 1));
    // If only the pixels failed, the unique_ptr deletes the surface, whose destructor frees a null
    // pointer harmlessly.
    if (!surface || !surface->m_bits) {
        NoteAllocationFailure(AllocationFailure::OutOfMemory);
        return nullptr;
    }
    surface->m_info.bmiHeader = header;
    // The caller's values for these fields are overwritten, since ImageSize() reads biSizeImage
    // and must match the block allocated. Without a table from the caller, the colours stay all
    // zero.
    surface->m_info.bmiHeader.biSize = 40;
    surface->m_info.bmiHeader.biPlanes = 1;
    surface->m_info.bmiHeader.biCompression = BI_RGB;
    surface->m_info.bmiHeader.biSizeImage = uint32_t(size);
    surface->m_rowBytes = size_t(DibRowBytes(header.biWidth, header.biBitCount));
    if (colors)
        std::memcpy(surface->m_info.bmiColors, colors, sizeof(surface->m_info.bmiColors));
    return surface;
}

DibSurface::~DibSurface() {
    std::free(m_bits);
}

int DibSurface::SetColorTable(int start, int count, const RgbQuad* colors) {
    if (!pixel::IsIndexed(BitCount()) || start < 0 || count <= 0 || start >= kPaletteEntries || !colors)
        return 0;
    // A range past the end is cut short: start 250 with count 10 sets 6 entries.
    const int n = std::min(count, kPaletteEntries - start);
    std::memcpy(&m_info.bmiColors[start], colors, size_t(n) * sizeof(RgbQuad));
    // The map describes the old colours; the next ColorMap() call builds a new one. Don't hold a
    // reference from ColorMap() across this call.
    m_map.reset();
    return n;
}

const NearestColorMap& DibSurface::ColorMap() const {
    // Only the entries the depth can address are searched, so a 4-bit surface maps onto its first
    // 16 colours.
    if (!m_map)
        m_map = NearestColorMap::ForTable(m_info.bmiColors, 1 << BitCount());
    return *m_map;
}

int SetDIBColorTable(DibSurface& surface, int start, int count, const RgbQuad* colors) {
    return surface.SetColorTable(start, count, colors);
}

namespace {

template <int Bits>
ColorRef ReadColor(const DibSource& src, int x, int y) {
    const uint32_t v = pixel::Read<Bits>(src.Row(y), x);
    if constexpr (Bits <= 8)
        return pixel::ColorOf(src.colors[v]);
    else
        return v;
}

template <int Bits>
void WriteColor(DibSurface& dst, int x, int y, ColorRef color) {
    if constexpr (Bits <= 8)
        pixel::Write<Bits>(dst.Row(y), x,
                           dst.ColorMap().Nearest(RedOf(color), GreenOf(color), BlueOf(color)));
    else
        pixel::Write<Bits>(dst.Row(y), x, color);
}

} // namespace

ColorRef GetPixel(const DibSource& src, int x, int y) {
    // Valid() has to come first, because Width() and Height() read through the header pointer.
    if (!src.Valid() || x < 0 || y < 0 || x >= src.Width() || y >= src.Height())
        return CLR_INVALID;
    switch (src.BitCount()) {
    case 1:
        return ReadColor<1>(src, x, y);
    case 4:
        return ReadColor<4>(src, x, y);
    case 8:
        return ReadColor<8>(src, x, y);
    case 16:
        return ReadColor<16>(src, x, y);
    case 24:
        return ReadColor<24>(src, x, y);
    default:
        return ReadColor<32>(src, x, y);
    }
}

ColorRef SetPixel(DibSurface& surface, int x, int y, ColorRef color) {
    if (x < 0 || y < 0 || x >= surface.Width() || y >= surface.Height())
        return CLR_INVALID;
    switch (surface.BitCount()) {
    case 1:
        WriteColor<1>(surface, x, y, color);
        break;
    case 4:
        WriteColor<4>(surface, x, y, color);
        break;
    case 8:
        WriteColor<8>(surface, x, y, color);
        break;
    case 16:
        WriteColor<16>(surface, x, y, color);
        break;
    case 24:
        WriteColor<24>(surface, x, y, color);
        break;
    default:
        WriteColor<32>(surface, x, y, color);
        break;
    }
    // Reading back gives the colour actually stored, which on an indexed surface is the chosen
    // table entry, not necessarily the one asked for.
    return GetPixel(surface, x, y);
}
