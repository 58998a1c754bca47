#pragma once

#include "platform/movie/FfmpegHandles.h"
#include "platform/movie/FrameOrientation.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace movie {

// Turns decoded frames into bottom-up 32-bit rows (blue, green, red, unused), turned as the movie is
// shown, scaled when the frame's size (turned) differs from the one asked for. One converter per
// thread.
class FrameConverter {
public:
    // How the frames are turned; none until set.
    void SetOrientation(const FrameOrientation& orientation) { m_orientation = orientation; }
    // rows holds height rows of width * 4 bytes, the bottom row first.
    [[nodiscard]] bool ToBottomUpBgr32(const AVFrame& frame, int width, int height, uint8_t* rows);
    // The last conversion failed for want of memory.
    bool OutOfMemory() const { return m_outOfMemory; }

private:
    struct Setup {
        int sourceWidth = 0;
        int sourceHeight = 0;
        int sourceFormat = -1;
        int colorspace = -1;
        bool fullRange = false;
        int width = 0;
        int height = 0;
        bool operator==(const Setup&) const = default;
    };
    // Pixels the library writes at a time.
    static constexpr int kBlockPixels = 16;

    // The frame as it is stored, at that size.
    [[nodiscard]] bool Convert(const AVFrame& frame, int width, int height, uint8_t* rows);

    ScalerPtr m_scaler;
    Setup m_setup;
    std::unique_ptr<uint8_t[]> m_wide; // rows of a width the library would overrun
    size_t m_wideBytes = 0;
    FrameOrientation m_orientation;
    std::unique_ptr<uint8_t[]> m_stored; // a turned frame's rows as stored
    size_t m_storedBytes = 0;
    bool m_outOfMemory = false;
};

} // namespace movie
