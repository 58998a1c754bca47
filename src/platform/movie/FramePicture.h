#pragma once

#include "platform/io/BandThreads.h"
#include "platform/movie/FrameConverter.h"
#include "platform/raster/DibTypes.h"
#include "platform/raster/NearestColorMap.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace movie {

// How a frame is given as a picture: 32 bits, or 8 bits on a colour table, each pixel taking its
// nearest entry (the lowest index on a tie), as an 8-bit output would choose it.
struct PictureFormat {
    bool indexed = false;
    Palette colors = {};

    bool operator==(const PictureFormat& other) const;
};

// Packed bottom-up pictures of decoded frames at the video size: a 40-byte info header, for 8 bits
// the 256 colour entries, then the rows. One per thread.
class FramePicture {
public:
    static size_t Bytes(int width, int height, bool indexed);

    // Pictures made side by side on several threads each map their rows on their own thread.
    void MapOnOneThread() { m_oneThread = true; }

    // Fails for a buffer smaller than Bytes.
    [[nodiscard]] bool Make(const AVFrame& frame, int width, int height, const PictureFormat& format,
                            size_t bufferSize, uint8_t* buffer);

private:
    [[nodiscard]] bool UseTable(const RgbQuad* colors);
    void MapRows(int width, int height, uint8_t* rows);
    void MapBand(int width, int first, int last, uint8_t* rows) const;
    // The same for a picture mapped on this thread alone, through the colour cache.
    void MapCached(int width, int height, uint8_t* rows);

    FrameConverter m_converter;
    std::unique_ptr<uint8_t[]> m_fullColor; // the 32-bit rows of a picture being mapped
    size_t m_fullColorBytes = 0;
    // Built for the table last mapped onto, every cell built, so that bands of rows are mapped on
    // threads side by side.
    std::unique_ptr<NearestColorMap> m_map;
    bool m_mapShared = false;   // every cell built
    bool m_mapCanShare = false; // a table searched by cell, with threads to share it
    bool m_oneThread = false;
    // Colours met lately and their entries, by a hash of the colour: (colour << 8) | entry. Grainy
    // frames meet the same colours again and again; the map's cells cost more to reach.
    static constexpr int kCacheBits = 14;
    std::unique_ptr<uint32_t[]> m_cache;
    Palette m_mapColors = {};
    BandThreads m_bands; // for the bands of a large picture
};

} // namespace movie
