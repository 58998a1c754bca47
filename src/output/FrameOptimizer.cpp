#include "output/FrameOptimizer.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <utility>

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

// The first place of `count` bytes where a and b differ, `count` when none does.
int FirstDifference(const uint8_t* a, const uint8_t* b, int count) {
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t wa, wb;
        std::memcpy(&wa, a + i, 8);
        std::memcpy(&wb, b + i, 8);
        if (wa != wb)
            return i + std::countr_zero(wa ^ wb) / 8;
    }
    while (i < count && a[i] == b[i])
        ++i;
    return i;
}

// The last place of `count` bytes where a and b differ, -1 when none does.
int LastDifference(const uint8_t* a, const uint8_t* b, int count) {
    int i = count;
    for (; i >= 8; i -= 8) {
        uint64_t wa, wb;
        std::memcpy(&wa, a + i - 8, 8);
        std::memcpy(&wb, b + i - 8, 8);
        if (wa != wb)
            return i - 1 - std::countl_zero(wa ^ wb) / 8;
    }
    while (i > 0 && a[i - 1] == b[i - 1])
        --i;
    return i - 1;
}

} // namespace

void ComposedScreen::Draw(const IndexedFrame& frame) {
    if (!m_hasTable || std::memcmp(m_table, frame.colors, sizeof(Palette)) != 0) {
        std::memcpy(m_table, frame.colors, sizeof(Palette));
        std::fill(m_rowIndexed.begin(), m_rowIndexed.end(), uint8_t(0));
        m_hasTable = true;
    }
    const Span s = Visible(*this, frame);
    const bool wholeRows = s.x0 == 0 && s.x1 == m_width;
    for (int y = s.y0; y < s.y1; ++y) {
        const uint8_t* row = frame.topRow + ptrdiff_t(y - frame.top) * frame.stride;
        uint32_t* pixels = &m_pixels[size_t(y) * size_t(m_width)];
        uint8_t* indices = &m_indices[size_t(y) * size_t(m_width)];
        bool skipped = false;
        for (int x = s.x0; x < s.x1; ++x) {
            const uint8_t index = row[x - frame.left];
            if (int(index) == frame.transparent) {
                skipped = true;
                continue;
            }
            const RgbQuad& c = frame.colors[index];
            pixels[x] = Drawn(c.rgbRed, c.rgbGreen, c.rgbBlue);
            indices[x] = index;
        }
        if (wholeRows && !skipped)
            m_rowIndexed[size_t(y)] = 1;
    }
}

bool ComposedScreen::IndexedWith(const RgbQuad* colors) const {
    return m_hasTable && std::memcmp(m_table, colors, sizeof(Palette)) == 0;
}

OptimizedFrame MarkChanges(const ComposedScreen& screen, const IndexedFrame& frame) {
    const Span s = Visible(screen, frame);
    // The screen's value of each index; a pixel changes the screen when it is not transparent and
    // its value is not the screen's.
    uint32_t value[256];
    for (int i = 0; i < 256; ++i) {
        const RgbQuad& c = frame.colors[i];
        value[i] = ComposedScreen::Drawn(c.rgbRed, c.rgbGreen, c.rgbBlue);
    }
    const int transparent = frame.transparent;
    // A row of the frame and the pixel of it at screen column x.
    auto frameRow = [&](int y) { return frame.topRow + ptrdiff_t(y - frame.top) * frame.stride; };
    auto at = [&](const uint8_t* row, int x) { return row[x - frame.left]; };
    auto changes = [&](const uint8_t* row, const uint32_t* shown, int x) {
        const uint8_t index = at(row, x);
        return value[index] != shown[x] && int(index) != transparent;
    };
    // The bounding box of the pixels that change: each row from the left to its first change, and
    // from the right to its last.
    // Where the screen's row holds the indices it was drawn with on this table, a pixel of the same
    // index changes nothing, and only the others are looked at.
    const bool sameTable = screen.IndexedWith(frame.colors);
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    // A frame wholly beside the screen shows no pixel on it.
    for (int y = s.y0; y < s.y1 && s.x0 < s.x1; ++y) {
        const uint8_t* row = frameRow(y);
        const uint32_t* shown = screen.Row(y);
        const uint8_t* drawnWith = sameTable ? screen.IndexRow(y) : nullptr;
        int first = s.x0;
        if (drawnWith) {
            for (;;) {
                first += FirstDifference(row + (first - frame.left), drawnWith + first, s.x1 - first);
                if (first == s.x1 || changes(row, shown, first))
                    break;
                ++first;
            }
        } else {
            while (first < s.x1 && !changes(row, shown, first))
                ++first;
        }
        if (first == s.x1)
            continue;
        int last = s.x1 - 1;
        if (drawnWith) {
            // Over (first, last]: a place of no difference ends the search at `first`.
            for (;;) {
                const int from = first + 1;
                last = from + LastDifference(row + (from - frame.left), drawnWith + from, last + 1 - from);
                if (last == first || changes(row, shown, last))
                    break;
                --last;
            }
        } else {
            while (last > first && !changes(row, shown, last))
                --last;
        }
        x0 = std::min(x0, first);
        x1 = std::max(x1, last);
        y0 = std::min(y0, y);
        y1 = y;
    }
    OptimizedFrame out;
    if (x1 < x0) {
        // Nothing changes; a frame must still be written for its delay: one pixel inside the
        // screen, masked, or the frame's own first visible pixel, which leaves the screen as it is.
        out.left = std::clamp(frame.left, 0, std::max(screen.Width() - 1, 0));
        out.top = std::clamp(frame.top, 0, std::max(screen.Height() - 1, 0));
        out.maskIndex = transparent >= 0 ? transparent : 0;
        out.masked.push_back(uint8_t(out.maskIndex));
        out.preferred = out.masked;
        out.alternative = out.masked;
        out.masksChosen = true;
        out.unchanged = 1;
        if (s.x1 > s.x0 && s.y1 > s.y0) {
            out.pixels.push_back(at(frameRow(out.top), out.left));
            out.largestIndex = out.pixels[0];
        }
        return out;
    }
    out.left = x0;
    out.top = y0;
    out.width = x1 - x0 + 1;
    out.height = y1 - y0 + 1;
    out.pixels.resize(size_t(out.width) * size_t(out.height));
    // The frame's pixels, which of them change (kept in `masked` for now), and which indices the
    // changed ones use.
    const size_t area = out.pixels.size();
    out.masked.resize(area);
    bool used[256] = {};
    int largest = 0;
    for (int y = y0; y <= y1; ++y) {
        const uint8_t* row = frameRow(y);
        const uint32_t* shown = screen.Row(y);
        const size_t start = size_t(y - y0) * size_t(out.width);
        uint8_t* plain = &out.pixels[start];
        uint8_t* changed = &out.masked[start];
        std::memcpy(plain, row + (x0 - frame.left), size_t(out.width));
        size_t unchanged = 0;
        for (int x = 0; x < out.width; ++x) {
            const uint8_t index = plain[x];
            largest = std::max(largest, int(index));
            const bool change = value[index] != shown[x0 + x] && int(index) != transparent;
            changed[x] = uint8_t(change);
            used[index] = used[index] || change;
            unchanged += !change;
        }
        out.unchanged += unchanged;
    }
    out.largestIndex = largest;
    for (int i = 255; i >= 0 && out.largestChanged < 0; --i) {
        if (used[i])
            out.largestChanged = i;
    }
    out.maskIndex = transparent;
    for (int i = 0; i < 256 && out.maskIndex < 0; ++i) {
        if (!used[i])
            out.maskIndex = i;
    }
    if (out.maskIndex < 0)
        out.masked.clear();
    return out;
}

void ChooseMasks(OptimizedFrame& cut) {
    if (cut.masksChosen || cut.masked.empty())
        return;
    const size_t area = cut.pixels.size();
    cut.preferred = cut.pixels;
    cut.alternative.resize(area);
    const uint8_t mask = uint8_t(cut.maskIndex);
    for (int y = 0; y < cut.height; ++y) {
        const size_t start = size_t(y) * size_t(cut.width);
        const uint8_t* plain = &cut.pixels[start];
        uint8_t* masked = &cut.masked[start];
        uint8_t* preferred = &cut.preferred[start];
        uint8_t* alternative = &cut.alternative[start];
        for (int x = 0; x < cut.width; ++x)
            masked[x] = masked[x] ? plain[x] : mask;
        std::memcpy(alternative, masked, size_t(cut.width));
        for (int x = 0; x < cut.width;) {
            int end = x;
            while (end < cut.width && masked[end] == mask)
                ++end;
            if (end - x >= kMaskRun) {
                for (int i = x; i < end; ++i)
                    std::swap(preferred[i], alternative[i]);
            }
            x = end == x ? x + 1 : end;
        }
    }
    cut.masksChosen = true;
}

OptimizedFrame OptimizeFrame(const ComposedScreen& screen, const IndexedFrame& frame) {
    OptimizedFrame out = MarkChanges(screen, frame);
    ChooseMasks(out);
    return out;
}
