#pragma once

#include "platform/raster/DibSurface.h"

#include <cstdint>
#include <memory>

// A rectangle on the screen with inclusive corners.
struct ScreenRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// The application's screen services for movie frames: the capture option and the copy of what the
// screen shows. The desktop program answers from its settings and its windows.
class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;
    // Whether movie frames are taken from the screen instead of being read from the movie. Asked
    // anew at every grab.
    virtual bool UseCapture() const = 0;
    // What the screen shows from (left, top), (right - left + 1) x (bottom - top + 1) pixels, as a
    // picture of that size; nullptr when nothing can be copied.
    virtual std::unique_ptr<DibSurface> CopyScreen(const ScreenRect& rect) = 0;
};
