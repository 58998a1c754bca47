#pragma once

#include "platform/movie/FrameConverter.h"
#include "platform/raster/DibTypes.h"
#include "platform/raster/NearestColorMap.h"
#include "platform/raster/NearestColorTable.h"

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

    // How the frames are turned to be shown; none until set.
    void SetOrientation(const FrameOrientation& orientation) { m_converter.SetOrientation(orientation); }

    // Lets go of the memory kept from picture to picture (the 32-bit rows, the map and table of the
    // last colours mapped onto); the next picture makes them again.
    void Release();

    // Fails for a buffer smaller than Bytes.
    [[nodiscard]] bool Make(const AVFrame& frame, int width, int height, const PictureFormat& format,
                            size_t bufferSize, uint8_t* buffer);
    // The last picture failed for want of memory.
    bool OutOfMemory() const { return m_outOfMemory; }

private:
    [[nodiscard]] bool UseTable(const RgbQuad* colors);
    void MapRows(int width, int height, uint8_t* rows);

    FrameConverter m_converter;
    std::unique_ptr<uint8_t[]> m_fullColor; // the 32-bit rows of a picture being mapped
    size_t m_fullColorBytes = 0;
    // The map of the table last mapped onto, and for a table that is not a grid every colour's
    // entry, filled as colours are met and shared with the other pictures made onto the same table:
    // grainy frames meet thousands of colours again and again.
    std::unique_ptr<NearestColorMap> m_map;
    std::shared_ptr<NearestColorTable> m_table;
    Palette m_mapColors = {};
    bool m_outOfMemory = false;
};

} // namespace movie
