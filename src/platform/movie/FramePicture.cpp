/*
 * Builds a complete packed bitmap in the caller's buffer from a decoded frame. A 32-bit picture is
 * converted in place behind its header. An 8-bit one is first converted to 32 bits in a kept
 * buffer, then each pixel is mapped to a palette index through a colour map that is rebuilt only
 * when the palette changes.
 */
#include "platform/movie/FramePicture.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace movie {

namespace {

void PutHeader(int width, int height, int bitCount, uint8_t* buffer) {
    BitmapInfoHeader header;
    header.biWidth = width;
    header.biHeight = height;
    header.biBitCount = uint16_t(bitCount);
    header.biSizeImage = uint32_t(DibImageSize(width, height, bitCount));
    // Copied bytewise, since the buffer need not be aligned for the header's fields.
    std::memcpy(buffer, &header, sizeof header);
}

} // namespace

bool PictureFormat::operator==(const PictureFormat& other) const {
    // The colours count only for indexed formats; two 32-bit formats are equal whatever their
    // palettes hold.
    return indexed == other.indexed &&
           (!indexed || std::equal(colors, colors + kPaletteEntries, other.colors));
}

size_t FramePicture::Bytes(int width, int height, bool indexed) {
    if (!indexed)
        return sizeof(BitmapInfoHeader) + size_t(DibImageSize(width, height, 32));
    return kHeaderBlockSize + size_t(DibImageSize(width, height, 8));
}

bool FramePicture::Make(const AVFrame& frame, int width, int height, const PictureFormat& format,
                        size_t bufferSize, uint8_t* buffer) {
    m_outOfMemory = false;
    if (!format.indexed) {
        if (!buffer || width <= 0 || height <= 0 || bufferSize < Bytes(width, height, false))
            return false;
        PutHeader(width, height, 32, buffer);
        // The header is already written here, so a failed 32-bit conversion leaves a buffer with a
        // header but no valid picture.
        const bool made =
            m_converter.ToBottomUpBgr32(frame, width, height, buffer + sizeof(BitmapInfoHeader));
        m_outOfMemory = m_converter.OutOfMemory();
        return made;
    }
    if (!buffer || width <= 0 || height <= 0 || bufferSize < Bytes(width, height, true))
        return false;
    if (!UseTable(format.colors)) {
        m_outOfMemory = true;
        return false;
    }
    const size_t fullColorBytes = size_t(DibImageSize(width, height, 32));
    // Reallocated on any change of size, so a smaller picture also gives back the larger buffer.
    if (m_fullColorBytes != fullColorBytes) {
        m_fullColor.reset(new (std::nothrow) uint8_t[fullColorBytes]);
        m_fullColorBytes = m_fullColor ? fullColorBytes : 0;
        if (!m_fullColor) {
            m_outOfMemory = true;
            return false;
        }
    }
    // The 8-bit header and palette are written only after this succeeds; a failure up to here
    // leaves the caller's buffer untouched.
    if (!m_converter.ToBottomUpBgr32(frame, width, height, m_fullColor.get())) {
        m_outOfMemory = m_converter.OutOfMemory();
        return false;
    }
    PutHeader(width, height, 8, buffer);
    std::memcpy(buffer + sizeof(BitmapInfoHeader), format.colors, sizeof(Palette));
    MapRows(width, height, buffer + kHeaderBlockSize);
    return true;
}

void FramePicture::Release() {
    m_fullColor.reset();
    // The size must be cleared with the buffer, or Make would see a matching size and use a null
    // pointer.
    m_fullColorBytes = 0;
    m_table.reset();
    m_map.reset();
}

bool FramePicture::UseTable(const RgbQuad* colors) {
    // m_mapColors means something only while m_map exists, so the map is checked first.
    if (m_map && std::equal(colors, colors + kPaletteEntries, m_mapColors))
        return true;
    m_table.reset();
    m_map.reset(new (std::nothrow) NearestColorMap(colors, kPaletteEntries));
    if (!m_map)
        return false;
    // The standard palette's lookups are cheaper than the table's.
    if (!m_map->IsGrid())
        m_table = NearestColorTable::ForTable(colors, kPaletteEntries);
    std::memcpy(m_mapColors, colors, sizeof(Palette));
    return true;
}

// Both pictures bottom-up, so row y of one is row y of the other.
void FramePicture::MapRows(int width, int height, uint8_t* rows) {
    const size_t rowBytes = size_t(DibRowBytes(width, 8));
    const NearestColorMap& map = *m_map;
    for (int y = 0; y < height; ++y) {
        const uint8_t* from = m_fullColor.get() + size_t(y) * size_t(width) * 4;
        uint8_t* to = rows + size_t(y) * rowBytes;
        if (map.IsGrid()) {
            // Pixels are stored blue, green, red, while the lookups are passed red first.
            for (int x = 0; x < width; ++x, from += 4)
                to[x] = map.GridNearest(from[2], from[1], from[0]);
        } else if (m_table) {
            m_table->MapRow(from, width, to, map);
        } else {
            for (int x = 0; x < width; ++x, from += 4)
                to[x] = map.Nearest(from[2], from[1], from[0]);
        }
        // Rows are padded to a multiple of four bytes: a width of 5 leaves 3 bytes, zeroed so that
        // no old buffer contents stay in the picture.
        std::fill(to + width, to + rowBytes, uint8_t(0));
    }
}

} // namespace movie
