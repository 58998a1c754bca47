#pragma once

#include <cstddef>
#include <cstdint>

namespace movie {

// How a decoded picture is turned to be shown as its file's display matrix asks (a phone's movie
// filmed upright is stored on its side): the pixel shown at column x, row y (from the top left) is
// found by mirroring x and y as asked and then, for a quarter turn, exchanging them.
struct FrameOrientation {
    bool exchange = false; // shown columns are stored rows: the shown size is the stored one turned
    bool mirrorX = false;  // shown columns are taken right to left
    bool mirrorY = false;  // shown rows are taken bottom to top

    bool IsIdentity() const { return !exchange && !mirrorX && !mirrorY; }
    bool operator==(const FrameOrientation&) const = default;
};

// The orientation of a display matrix (nine 16.16 and 2.30 fixed-point values, row by row, mapping
// a stored point [x y 1] to the shown one by multiplication on the right); nothing turned for a
// matrix that is no quarter turn or mirror.
FrameOrientation OrientationOfDisplayMatrix(const int32_t* matrix);

// Shows a bottom-up picture of 32-bit pixels, stored at the size the orientation turns into width x
// height, as bottom-up rows of width x height.
void OrientPixels(const FrameOrientation& orientation, const uint8_t* stored, int width, int height,
                  uint8_t* rows);

} // namespace movie
