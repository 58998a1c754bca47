#include "output/FrameOptimizer.h"

#include <algorithm>
#include <climits>

namespace {

// The frame's part inside the screen.
struct Span {
    int x0, y0, x1, y1; // exclusive ends
};

Span Visible(const ComposedScreen& screen, const IndexedFrame& frame) {
    return Span{std::max(frame.left, 0), std::max(frame.top, 0),
                std::min(frame.left + frame.width, screen.Width()),
                std::min(frame.top + frame.height, screen.Height())};
}

} // namespace

void ComposedScreen::Draw(const IndexedFrame& frame) {
    const Span s = Visible(*this, frame);
    for (int y = s.y0; y < s.y1; ++y) {
        const uint8_t* row = frame.topRow + ptrdiff_t(y - frame.top) * frame.stride;
        for (int x = s.x0; x < s.x1; ++x) {
            const uint8_t index = row[x - frame.left];
            if (int(index) == frame.transparent)
                continue;
            const RgbQuad& c = frame.colors[index];
            m_pixels[size_t(y) * size_t(m_width) + size_t(x)] = Drawn(c.rgbRed, c.rgbGreen, c.rgbBlue);
        }
    }
}

OptimizedFrame OptimizeFrame(const ComposedScreen& screen, const IndexedFrame& frame) {
    const Span s = Visible(screen, frame);
    // Which pixels change, their bounding box, and which indices the changed ones use.
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    bool used[256] = {};
    auto changes = [&](int x, int y, uint8_t index) {
        if (int(index) == frame.transparent)
            return false;
        const RgbQuad& c = frame.colors[index];
        return screen.At(x, y) != ComposedScreen::Drawn(c.rgbRed, c.rgbGreen, c.rgbBlue);
    };
    for (int y = s.y0; y < s.y1; ++y) {
        const uint8_t* row = frame.topRow + ptrdiff_t(y - frame.top) * frame.stride;
        for (int x = s.x0; x < s.x1; ++x) {
            const uint8_t index = row[x - frame.left];
            if (!changes(x, y, index))
                continue;
            used[index] = true;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    }
    OptimizedFrame out;
    if (x1 < x0) {
        // Nothing changes; a frame must still be written for its delay: one pixel inside the
        // screen, masked, or the frame's own first visible pixel, which leaves the screen as it is.
        out.left = std::clamp(frame.left, 0, std::max(screen.Width() - 1, 0));
        out.top = std::clamp(frame.top, 0, std::max(screen.Height() - 1, 0));
        out.maskIndex = frame.transparent >= 0 ? frame.transparent : 0;
        out.masked.push_back(uint8_t(out.maskIndex));
        if (s.x1 > s.x0 && s.y1 > s.y0)
            out.pixels.push_back(
                frame.topRow[ptrdiff_t(out.top - frame.top) * frame.stride + (out.left - frame.left)]);
        return out;
    }
    out.left = x0;
    out.top = y0;
    out.width = x1 - x0 + 1;
    out.height = y1 - y0 + 1;
    out.maskIndex = frame.transparent;
    for (int i = 0; i < 256 && out.maskIndex < 0; ++i) {
        if (!used[i])
            out.maskIndex = i;
    }
    out.pixels.resize(size_t(out.width) * size_t(out.height));
    if (out.maskIndex >= 0)
        out.masked.resize(out.pixels.size());
    for (int y = y0; y <= y1; ++y) {
        const uint8_t* row = frame.topRow + ptrdiff_t(y - frame.top) * frame.stride;
        uint8_t* plain = &out.pixels[size_t(y - y0) * size_t(out.width)];
        uint8_t* masked = out.masked.empty() ? nullptr : &out.masked[size_t(y - y0) * size_t(out.width)];
        for (int x = x0; x <= x1; ++x) {
            const uint8_t index = row[x - frame.left];
            plain[x - x0] = index;
            const bool changed = changes(x, y, index);
            out.unchanged += !changed;
            if (masked)
                masked[x - x0] =
                    changed || (x > x0 && masked[x - x0 - 1] == index) ? index : uint8_t(out.maskIndex);
        }
    }
    return out;
}
