#include "platform/movie/FramePicture.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace movie {

namespace {

void PutHeader(int width, int height, int bitCount, uint8_t* buffer) {
    BitmapInfoHeader header;
    header.biWidth = width;
    header.biHeight = height;
    header.biBitCount = uint16_t(bitCount);
    header.biSizeImage = uint32_t(DibImageSize(width, height, bitCount));
    std::memcpy(buffer, &header, sizeof header);
}

// Threads a picture's rows are mapped on: the processors this process may run on, at most 8.
int MappingThreads() {
    static const int threads = [] {
        int count = int(std::thread::hardware_concurrency());
#if defined(__linux__)
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) == 0)
            count = CPU_COUNT(&set);
#endif
        return std::clamp(count, 1, 8);
    }();
    return threads;
}

// Pictures smaller than this are mapped on the calling thread alone.
constexpr int64_t kPixelsPerBand = 65536;

// Where a colour (blue, green and red from the lowest byte up) is kept in the colour cache.
unsigned CachePlace(uint32_t color, int bits) {
    return (color * 0x9E3779B1u) >> (32 - bits);
}

} // namespace

bool PictureFormat::operator==(const PictureFormat& other) const {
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
    if (!format.indexed) {
        if (!buffer || width <= 0 || height <= 0 || bufferSize < Bytes(width, height, false))
            return false;
        PutHeader(width, height, 32, buffer);
        return m_converter.ToBottomUpBgr32(frame, width, height, buffer + sizeof(BitmapInfoHeader));
    }
    if (!buffer || width <= 0 || height <= 0 || bufferSize < Bytes(width, height, true) ||
        !UseTable(format.colors))
        return false;
    const size_t fullColorBytes = size_t(DibImageSize(width, height, 32));
    if (m_fullColorBytes != fullColorBytes) {
        m_fullColor.reset(new (std::nothrow) uint8_t[fullColorBytes]);
        m_fullColorBytes = m_fullColor ? fullColorBytes : 0;
        if (!m_fullColor)
            return false;
    }
    if (!m_converter.ToBottomUpBgr32(frame, width, height, m_fullColor.get()))
        return false;
    PutHeader(width, height, 8, buffer);
    std::memcpy(buffer + sizeof(BitmapInfoHeader), format.colors, sizeof(Palette));
    MapRows(width, height, buffer + kHeaderBlockSize);
    return true;
}

bool FramePicture::UseTable(const RgbQuad* colors) {
    if (m_map && std::equal(colors, colors + kPaletteEntries, m_mapColors))
        return true;
    m_map.reset(new (std::nothrow) NearestColorMap(colors, kPaletteEntries));
    if (!m_map)
        return false;
    // The standard palette's lookups are cheaper than sharing them out. The cells are built for
    // sharing only when a picture large enough to share comes.
    m_mapCanShare = !m_oneThread && MappingThreads() > 1 && !m_map->IsGrid();
    m_mapShared = false;
    if (!m_map->IsGrid()) {
        if (!m_cache)
            m_cache.reset(new (std::nothrow) uint32_t[size_t(1) << kCacheBits]);
        // An empty place holds a colour that is never looked up there: white, except in white's
        // own place, which holds black (whose place is 0).
        const unsigned whitePlace = CachePlace(0xFFFFFFu, kCacheBits);
        for (unsigned i = 0; m_cache && i < (1u << kCacheBits); ++i)
            m_cache[i] = i == whitePlace ? 0u : 0xFFFFFFFFu;
    }
    std::memcpy(m_mapColors, colors, sizeof(Palette));
    return true;
}

// Both pictures bottom-up, so row y of one is row y of the other. A large picture is cut into
// bands of rows mapped side by side; each pixel's entry is the same whichever thread finds it.
void FramePicture::MapRows(int width, int height, uint8_t* rows) {
    const int64_t pixels = int64_t(width) * height;
    int bands = m_mapCanShare ? int(std::min<int64_t>(MappingThreads(), pixels / kPixelsPerBand)) : 1;
    if (bands > 1 && !m_mapShared)
        m_mapShared = m_map->BuildAllCells();
    if (!m_mapShared)
        bands = 1;
    if (bands <= 1) {
        if (m_cache && !m_map->IsGrid())
            MapCached(width, height, rows);
        else
            MapBand(width, 0, height, rows);
        return;
    }
    m_bands.Run(bands,
                [&](int band) { MapBand(width, height * band / bands, height * (band + 1) / bands, rows); });
}

void FramePicture::MapCached(int width, int height, uint8_t* rows) {
    const size_t rowBytes = size_t(DibRowBytes(width, 8));
    const NearestColorMap& map = *m_map;
    uint32_t* const cache = m_cache.get();
    for (int y = 0; y < height; ++y) {
        const uint8_t* from = m_fullColor.get() + size_t(y) * size_t(width) * 4;
        uint8_t* to = rows + size_t(y) * rowBytes;
        uint32_t lastColor = UINT32_MAX;
        uint8_t lastIndex = 0;
        for (int x = 0; x < width; ++x, from += 4) {
            const uint32_t color = uint32_t(from[0]) | uint32_t(from[1]) << 8 | uint32_t(from[2]) << 16;
            if (color != lastColor) {
                lastColor = color;
                uint32_t& place = cache[CachePlace(color, kCacheBits)];
                if ((place >> 8) == color) {
                    lastIndex = uint8_t(place);
                } else {
                    lastIndex = map.Nearest(from[2], from[1], from[0]);
                    place = (color << 8) | lastIndex;
                }
            }
            to[x] = lastIndex;
        }
        std::fill(to + width, to + rowBytes, uint8_t(0));
    }
}

void FramePicture::MapBand(int width, int first, int last, uint8_t* rows) const {
    const size_t rowBytes = size_t(DibRowBytes(width, 8));
    const NearestColorMap& map = *m_map;
    for (int y = first; y < last; ++y) {
        const uint8_t* from = m_fullColor.get() + size_t(y) * size_t(width) * 4;
        uint8_t* to = rows + size_t(y) * rowBytes;
        if (map.IsGrid()) {
            for (int x = 0; x < width; ++x, from += 4)
                to[x] = map.GridNearest(from[2], from[1], from[0]);
            std::fill(to + width, to + rowBytes, uint8_t(0));
            continue;
        }
        // Runs of one colour look the entry up once.
        uint32_t lastColor = UINT32_MAX;
        uint8_t lastIndex = 0;
        for (int x = 0; x < width; ++x, from += 4) {
            const uint32_t color = uint32_t(from[0]) | uint32_t(from[1]) << 8 | uint32_t(from[2]) << 16;
            if (color != lastColor) {
                lastColor = color;
                lastIndex = map.Nearest(from[2], from[1], from[0]);
            }
            to[x] = lastIndex;
        }
        std::fill(to + width, to + rowBytes, uint8_t(0));
    }
}

} // namespace movie
