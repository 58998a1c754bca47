#include "platform/movie/FrameOrientation.h"

#include <cstring>

namespace movie {

namespace {

// 1 or -1 for a value of about one, 0 for one of about nought, 2 for anything else.
int UnitOf(int32_t value) {
    constexpr int32_t kOne = 1 << 16;
    if (value >= kOne / 2)
        return 1;
    if (value <= -kOne / 2)
        return -1;
    return value > -kOne / 4 && value < kOne / 4 ? 0 : 2;
}

} // namespace

FrameOrientation OrientationOfDisplayMatrix(const int32_t* matrix) {
    // A stored point goes to x' = a x + c y, y' = b x + d y (and a shift that keeps it in the picture).
    const int a = UnitOf(matrix[0]);
    const int b = UnitOf(matrix[1]);
    const int c = UnitOf(matrix[3]);
    const int d = UnitOf(matrix[4]);
    if (a == 2 || b == 2 || c == 2 || d == 2)
        return {};
    if (a != 0 && d != 0 && b == 0 && c == 0)
        return FrameOrientation{false, a < 0, d < 0};
    // x' runs along y, y' along x.
    if (b != 0 && c != 0 && a == 0 && d == 0)
        return FrameOrientation{true, c < 0, b < 0};
    return {};
}

void OrientPixels(const FrameOrientation& orientation, const uint8_t* stored, int width, int height,
                  uint8_t* rows) {
    const int storedWidth = orientation.exchange ? height : width;
    const int storedHeight = orientation.exchange ? width : height;
    for (int y = 0; y < height; ++y) {
        uint8_t* to = rows + size_t(height - 1 - y) * size_t(width) * 4;
        const int shownY = orientation.mirrorY ? height - 1 - y : y;
        for (int x = 0; x < width; ++x, to += 4) {
            const int shownX = orientation.mirrorX ? width - 1 - x : x;
            const int storedX = orientation.exchange ? shownY : shownX;
            const int storedY = orientation.exchange ? shownX : shownY;
            std::memcpy(
                to, stored + (size_t(storedHeight - 1 - storedY) * size_t(storedWidth) + size_t(storedX)) * 4,
                4);
        }
    }
}

} // namespace movie
