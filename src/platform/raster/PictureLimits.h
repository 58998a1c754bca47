#pragma once

#include <cstdint>

// The largest pictures a file may make the program allocate. A GIF frame that reaches outside the
// logical screen grows the pixel block only up to the GIF limits (the screen itself is the file's
// own claim and holds as it is). A BMP file must hold its pixels besides, so that its limits only
// bound what the output of such a picture costs.
struct PictureLimits {
    int64_t side;
    int64_t pixels;
};

constexpr PictureLimits kGifFrameLimits{16384, int64_t(128) << 20};
constexpr PictureLimits kBmpLimits{65535, int64_t(256) << 20};

constexpr bool WithinPictureLimits(int64_t width, int64_t height, const PictureLimits& limits) {
    return width >= 0 && height >= 0 && width <= limits.side && height <= limits.side &&
           width * height <= limits.pixels;
}
