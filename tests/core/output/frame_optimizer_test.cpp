#include "output/FrameOptimizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

struct Pixels {
    int left, top, width, height;
    std::vector<uint8_t> indices;
    IndexedFrame Frame(const RgbQuad* colors, int transparent) const {
        return IndexedFrame{left, top, width, height, indices.data(), width, colors, transparent};
    }
};

std::vector<RgbQuad> Table(int used) {
    std::vector<RgbQuad> colors(256);
    for (int i = 0; i < 256; ++i)
        colors[size_t(i)] = RgbQuad{uint8_t(i % used), uint8_t((i % used) * 7), uint8_t(i % used / 3), 0};
    return colors;
}

bool SameScreen(const ComposedScreen& a, const ComposedScreen& b) {
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.At(x, y) != b.At(x, y))
                return false;
    return true;
}

// Draws the optimised frame both ways over the screen before and checks each gives the screen
// that drawing the whole frame gives.
void ExpectSameResult(const ComposedScreen& before, const IndexedFrame& frame, const OptimizedFrame& opt) {
    ComposedScreen whole = before;
    whole.Draw(frame);
    ASSERT_FALSE(opt.pixels.empty() && opt.masked.empty());
    if (!opt.pixels.empty()) {
        ComposedScreen plain = before;
        plain.Draw(IndexedFrame{opt.left, opt.top, opt.width, opt.height, opt.pixels.data(), opt.width,
                                frame.colors, frame.transparent});
        EXPECT_TRUE(SameScreen(plain, whole));
    }
    if (!opt.masked.empty()) {
        // The masked version and both sides of the encoder's choices: any mix of them draws alike.
        ASSERT_EQ(opt.preferred.size(), opt.masked.size());
        ASSERT_EQ(opt.alternative.size(), opt.masked.size());
        for (const auto* pixels : {&opt.masked, &opt.preferred, &opt.alternative}) {
            ComposedScreen masked = before;
            masked.Draw(IndexedFrame{opt.left, opt.top, opt.width, opt.height, pixels->data(), opt.width,
                                     frame.colors, opt.maskIndex});
            EXPECT_TRUE(SameScreen(masked, whole));
        }
    }
    // The largest indices, which set the code size.
    int largest = 0;
    for (uint8_t v : opt.pixels)
        largest = std::max(largest, int(v));
    if (!opt.pixels.empty()) {
        EXPECT_EQ(opt.largestIndex, largest);
    }
    if (!opt.pixels.empty() && !opt.masked.empty()) {
        // A changed pixel never has the mask's index.
        int changed = -1;
        for (uint8_t v : opt.masked) {
            if (v != opt.maskIndex)
                changed = std::max(changed, int(v));
        }
        EXPECT_EQ(opt.largestChanged, changed);
    }
}

TEST(FrameOptimizer, CutsToTheChangeAndMasksTheRest) {
    const auto colors = Table(16);
    ComposedScreen screen(20, 10);
    Pixels first{0, 0, 20, 10, std::vector<uint8_t>(200, 3)};
    // Nothing drawn yet: the whole frame changes the screen.
    OptimizedFrame opt = OptimizeFrame(screen, first.Frame(colors.data(), -1));
    EXPECT_EQ(opt.width, 20);
    EXPECT_EQ(opt.height, 10);
    screen.Draw(first.Frame(colors.data(), -1));

    Pixels second = first;
    second.indices[size_t(2 * 20 + 5)] = 7;
    second.indices[size_t(6 * 20 + 9)] = 8;
    opt = OptimizeFrame(screen, second.Frame(colors.data(), -1));
    EXPECT_EQ(opt.left, 5);
    EXPECT_EQ(opt.top, 2);
    EXPECT_EQ(opt.width, 5);
    EXPECT_EQ(opt.height, 5);
    // The first index no changed pixel uses is the mask; everything but the two changes is masked.
    EXPECT_EQ(opt.maskIndex, 0);
    int kept = 0;
    for (uint8_t v : opt.masked)
        kept += v != 0;
    EXPECT_EQ(kept, 2);
    ExpectSameResult(screen, second.Frame(colors.data(), -1), opt);
    // A run of masked pixels as long as kMaskRun prefers the mask, a shorter one the pixel's own
    // index: the rows of this cut are five wide.
    static_assert(kMaskRun == 8);
    EXPECT_EQ(opt.preferred, opt.pixels);
    EXPECT_EQ(opt.alternative, opt.masked);
    Pixels runs = first;
    runs.indices[size_t(3 * 20 + 1)] = 9;
    runs.indices[size_t(3 * 20 + 18)] = 9;
    runs.indices[size_t(4 * 20 + 10)] = 9;
    opt = OptimizeFrame(screen, runs.Frame(colors.data(), -1));
    ASSERT_EQ(opt.width, 18);
    ASSERT_EQ(opt.height, 2);
    // Row 3: a change, 16 masked, a change; row 4: 9 masked, a change, 8 masked.
    for (int x = 0; x < 18; ++x) {
        const bool changed = x == 0 || x == 17;
        EXPECT_EQ(opt.preferred[size_t(x)], changed ? 9 : 0) << x;
        const bool changedBelow = x == 9;
        EXPECT_EQ(opt.preferred[size_t(18 + x)], changedBelow ? 9 : 0) << x;
    }
    Pixels shortRuns = first;
    for (int x = 1; x < 20; x += 4)
        shortRuns.indices[size_t(5 * 20 + x)] = 9;
    opt = OptimizeFrame(screen, shortRuns.Frame(colors.data(), -1));
    ASSERT_EQ(opt.width, 17);
    EXPECT_EQ(opt.preferred, opt.pixels) << "runs of three masked pixels keep their own indices first";
    ExpectSameResult(screen, shortRuns.Frame(colors.data(), -1), opt);

    // An index of the same colour as the screen (16 repeats 0's colour ... ) changes nothing.
    Pixels same = first;
    same.indices[0] = 19; // colour of 3
    opt = OptimizeFrame(screen, same.Frame(colors.data(), -1));
    EXPECT_EQ(opt.width * opt.height, 1);
    ExpectSameResult(screen, same.Frame(colors.data(), -1), opt);
}

TEST(FrameOptimizer, ComposedScreensMatchTheWholeFrames) {
    // Random frames, placed anywhere (partly off the screen too), with and without a transparent
    // index and with every index in use: each optimised frame draws what its whole frame draws.
    std::mt19937 random(11);
    for (int used : {4, 256}) {
        for (int transparent : {-1, 2}) {
            const auto colors = Table(used);
            ComposedScreen screen(24, 16);
            for (int n = 0; n < 30; ++n) {
                std::uniform_int_distribution<int> side(1, 20), pos(-4, 20), index(0, 255);
                Pixels p{pos(random), pos(random), side(random), side(random), {}};
                p.indices.resize(size_t(p.width) * size_t(p.height));
                // Mostly what is there already, with a few changes.
                for (int y = 0; y < p.height; ++y)
                    for (int x = 0; x < p.width; ++x) {
                        const int sx = std::clamp(p.left + x, 0, 23), sy = std::clamp(p.top + y, 0, 15);
                        const uint32_t c = screen.At(sx, sy);
                        const int fromScreen = c ? int((c >> 16) & 0xFF) : 0;
                        p.indices[size_t(y * p.width + x)] =
                            uint8_t(index(random) < 40 ? index(random) % used : fromScreen % used);
                    }
                const IndexedFrame frame = p.Frame(colors.data(), transparent);
                const OptimizedFrame opt = OptimizeFrame(screen, frame);
                EXPECT_GE(opt.left, 0);
                EXPECT_GE(opt.top, 0);
                EXPECT_LE(opt.left + opt.width, 24);
                EXPECT_LE(opt.top + opt.height, 16);
                ExpectSameResult(screen, frame, opt);
                if (transparent >= 0 && opt.width * opt.height > 1) {
                    EXPECT_EQ(opt.maskIndex, transparent);
                }
                screen.Draw(frame);
            }
        }
    }
}

// The same screen with no indices kept, so that every pixel is compared by its colour.
ComposedScreen WithoutIndices(const ComposedScreen& screen) {
    ComposedScreen plain = screen;
    for (int y = 0; y < screen.Height(); ++y)
        for (int x = 0; x < screen.Width(); ++x) {
            const uint32_t c = screen.At(x, y);
            plain.Set(x, y, c != 0, uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
        }
    return plain;
}

TEST(FrameOptimizer, RowsComparedByIndexCutAsByColour) {
    // Whole-width frames keep the rows' indices, which are then compared eight at a time: the cut
    // must be the one that comparing colours gives, with indices of equal colours (4 colours used),
    // transparent pixels, frames narrower than the screen and a frame on another table among them.
    std::mt19937 random(5);
    for (int used : {4, 256}) {
        for (int transparent : {-1, 2}) {
            const auto colors = Table(used);
            auto other = colors;
            other[1].rgbRed ^= 0x55;
            constexpr int kWidth = 37, kHeight = 12;
            ComposedScreen screen(kWidth, kHeight);
            std::uniform_int_distribution<int> index(0, 255), place(0, kWidth * kHeight - 1), odds(0, 9);
            Pixels whole{0, 0, kWidth, kHeight, std::vector<uint8_t>(size_t(kWidth * kHeight))};
            for (uint8_t& v : whole.indices)
                v = uint8_t(index(random) % used);
            for (int n = 0; n < 40; ++n) {
                Pixels p = whole;
                // Short runs of changes, any index: with 4 colours used most have a colour already
                // there under another index.
                for (int k = odds(random); k > 0; --k)
                    for (int at = place(random), run = odds(random) % 3; run >= 0 && at < kWidth * kHeight;
                         --run)
                        p.indices[size_t(at++)] = uint8_t(index(random));
                if (odds(random) == 0) {
                    // Narrower, a column in from the left.
                    Pixels narrow{1, 0, kWidth - 2, kHeight, {}};
                    for (int y = 0; y < kHeight; ++y)
                        for (int x = 1; x < kWidth - 1; ++x)
                            narrow.indices.push_back(p.indices[size_t(y * kWidth + x)]);
                    p = narrow;
                }
                const IndexedFrame frame = p.Frame(n == 20 ? other.data() : colors.data(), transparent);
                const OptimizedFrame byIndex = OptimizeFrame(screen, frame);
                const OptimizedFrame byColour = OptimizeFrame(WithoutIndices(screen), frame);
                EXPECT_EQ(byIndex.left, byColour.left) << n;
                EXPECT_EQ(byIndex.top, byColour.top) << n;
                EXPECT_EQ(byIndex.width, byColour.width) << n;
                EXPECT_EQ(byIndex.height, byColour.height) << n;
                EXPECT_EQ(byIndex.pixels, byColour.pixels) << n;
                EXPECT_EQ(byIndex.masked, byColour.masked) << n;
                ExpectSameResult(screen, frame, byIndex);
                screen.Draw(frame);
                if (p.width == kWidth)
                    whole = p;
            }
        }
    }
}

// A frame placed wholly beside the screen (a GIF's frames may lie outside its logical screen) changes
// nothing, whether the screen's rows are compared by index or by colour.
TEST(FrameOptimizer, AFrameBesideTheScreenChangesNothing) {
    const auto colors = Table(256);
    constexpr int kWidth = 16, kHeight = 8;
    ComposedScreen screen(kWidth, kHeight);
    Pixels whole{0, 0, kWidth, kHeight, std::vector<uint8_t>(size_t(kWidth * kHeight), 7)};
    screen.Draw(whole.Frame(colors.data(), -1));
    for (const auto& [left, top] : {std::pair{kWidth + 5, 0}, std::pair{0, kHeight + 3}, std::pair{-30, 2},
                                    std::pair{kWidth, kHeight}}) {
        SCOPED_TRACE(std::to_string(left) + "," + std::to_string(top));
        Pixels beside{left, top, 12, 6, std::vector<uint8_t>(72, 9)};
        const IndexedFrame frame = beside.Frame(colors.data(), -1);
        for (const ComposedScreen& before : {screen, WithoutIndices(screen)}) {
            const OptimizedFrame cut = OptimizeFrame(before, frame);
            EXPECT_EQ(cut.unchanged, 1u);
            EXPECT_EQ(cut.width * cut.height, 1);
            ExpectSameResult(before, frame, cut);
        }
    }
}

TEST(FrameOptimizer, NoFreeIndexMeansNoMask) {
    const auto colors = Table(256);
    ComposedScreen screen(16, 16);
    Pixels p{0, 0, 16, 16, std::vector<uint8_t>(256)};
    for (int i = 0; i < 256; ++i)
        p.indices[size_t(i)] = uint8_t(i);
    const OptimizedFrame opt = OptimizeFrame(screen, p.Frame(colors.data(), -1));
    EXPECT_EQ(opt.maskIndex, -1);
    EXPECT_TRUE(opt.masked.empty());
    EXPECT_EQ(opt.pixels, p.indices);
}

} // namespace
