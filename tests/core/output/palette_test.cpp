/*
 * Checks the palette builders on small in-memory pictures. For the optimal build it keeps a slow
 * second implementation as a yardstick: both get equal seed tables, the same picture and the same
 * t, and must end with equal entries. The palette passed in is input and output at once, so each
 * comparison needs its own fresh copy of the seeds. Smaller hand-made cases pin single rules such
 * as box bounds, the choice among overlapping boxes and the reserved byte. The last test applies
 * palettes through the frame state and checks the flags and adjustments around them.
 */
#include "documents/Palette.h"

#include "documents/FrameDocState.h"
#include "memory_doc.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

using output_test::Picture;

namespace {

// The optimal build exactly as its description reads: one pixel read at a time, boxes searched from
// entry 0, the cursor moved one slot at a time and the threshold raised by one per fruitless round.
void OptimalByTheBook(const Picture& picture, int t, RgbQuad* palette) {
    const DibSource source = DibSource::FromBlock(&picture.info, picture.bits.data());
    // Up to 8 bits the seeds and t play no part: all 256 entries are taken from the picture's
    // header, reserved bytes included.
    if (source.BitCount() <= 8) {
        std::memcpy(palette, picture.info.bmiColors, sizeof(Palette));
        return;
    }
    int low[256][3], high[256][3];
    int counter[256] = {};
    // Recomputes the box of entry e from its present colour, clamped to 0..255. With t 16, a
    // channel of 250 gives 234..255 and one of 10 gives 0..26.
    auto box = [&](int e) {
        const int v[3] = {palette[e].rgbRed, palette[e].rgbGreen, palette[e].rgbBlue};
        for (int c = 0; c < 3; ++c) {
            high[e][c] = v[c] >= 255 - t ? 255 : v[c] + t;
            low[e][c] = v[c] <= t ? 0 : v[c] - t;
        }
    };
    // All boxes must be filled before the first pixel, since low and high start uninitialised and
    // the search reads them from entry 0.
    for (int e = 0; e < 256; ++e)
        box(e);
    // Cursor j and threshold k live across pixels. k never falls, and j stays on the slot it has
    // just replaced; the next miss moves on from there if that slot's count exceeds k.
    int j = 0, k = 0;
    for (int y = 0; y < source.Height(); ++y) {
        for (int x = 0; x < source.Width(); ++x) {
            const ColorRef c = GetPixel(source, x, y);
            const int v[3] = {RedOf(c), GreenOf(c), BlueOf(c)};
            int found = -1;
            // Stopping at the first hit means that overlapping boxes count the pixel only in the
            // lowest entry.
            for (int e = 0; e < 256 && found < 0; ++e) {
                bool inside = true;
                for (int ch = 0; ch < 3; ++ch)
                    inside = inside && low[e][ch] <= v[ch] && v[ch] <= high[e][ch];
                if (inside)
                    found = e;
            }
            if (found >= 0) {
                ++counter[found];
                continue;
            }
            int moves = 0;
            // Looks for a slot whose count is at most k. If all counts are 1 and k is 0, 256 moves
            // bring j back to where it began, k becomes 1 and that same slot is taken. The move
            // count starts anew for each missed pixel, while k is kept.
            while (counter[j] > k) {
                j = (j + 1) % 256;
                if (++moves == 256) {
                    ++k;
                    moves = 0;
                }
            }
            // RgbQuad is ordered blue, green, red, reserved, while v holds red, green, blue, hence
            // the reversed indexes.
            palette[j] = RgbQuad{uint8_t(v[2]), uint8_t(v[1]), uint8_t(v[0]), 0};
            // The pixel that brought the colour counts as its first use.
            counter[j] = 1;
            // Without a new box, later pixels would still be matched against the colour that was
            // just overwritten.
            box(j);
        }
    }
}

// Gives the same 256 colours for the same number, so two calls yield independent but equal tables.
// The reserved byte is non-zero to make it stand out from the zero written on replacement.
std::vector<RgbQuad> Seeds(unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<RgbQuad> seeds(256);
    for (RgbQuad& q : seeds)
        q = RgbQuad{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 0x55};
    return seeds;
}

TEST(StandardPalette, LevelsOfRedGreenBlue) {
    Palette p = {};
    // Set beforehand to show that the builder writes only the three colour bytes of the entry.
    p[255].rgbReserved = 9;
    BuildStandardPalette(p);
    EXPECT_EQ(p[0], (RgbQuad{0, 0, 0, 0}));
    EXPECT_EQ(p[255], (RgbQuad{192, 224, 224, 9})) << "white is not in the table; reserved stays";
    // The index is red + 8 * green + 64 * blue, with steps of 32, 32 and 64. Here red 1 gives 32,
    // green 2 gives 64 and blue 3 gives 192.
    EXPECT_EQ(p[1 + 8 * 2 + 64 * 3], (RgbQuad{192, 64, 32, 0}));
    BuildMonoPalette(p);
    EXPECT_EQ(p[200], (RgbQuad{200, 200, 200, 0}));
}

TEST(ColorAdjustment, ClampsEveryChannel) {
    Palette p;
    for (int i = 0; i < 256; ++i)
        p[i] = RgbQuad{uint8_t(i), uint8_t(255 - i), uint8_t(i), 7};
    Palette up, down;
    std::memcpy(up, p, sizeof p);
    std::memcpy(down, p, sizeof p);
    // The shifts are in the order red, green, blue and work in place, hence the two copies. At i =
    // 3 green is 252 + 10 = 262, held at 255; at i = 4 blue is 4 - 10, held at 0.
    ApplyColorAdjustment(up, 255, 10, -10);
    ApplyColorAdjustment(down, -255, -10, 10);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(up[i].rgbRed, 255);
        EXPECT_EQ(down[i].rgbRed, 0);
        EXPECT_EQ(up[i].rgbGreen, std::min(255, 255 - i + 10));
        EXPECT_EQ(down[i].rgbGreen, std::max(0, 255 - i - 10));
        EXPECT_EQ(up[i].rgbBlue, std::max(0, i - 10));
        EXPECT_EQ(up[i].rgbReserved, 7);
    }
}

TEST(OptimalPalette, PictureOfEightBitsOrFewerGivesItsOwnTable) {
    for (int bits : {1, 4, 8}) {
        const Picture picture = Picture::Make(
            9, 5, bits, [](int x, int y) { return uint32_t(x + y); },
            [](int i) {
                return RgbQuad{uint8_t(i), 3, uint8_t(255 - i), 0x21};
            });
        for (int t : {0, 16}) {
            Palette p;
            // Starts from a different table, so a build that returned true without writing p would
            // fail the comparison.
            BuildStandardPalette(p);
            ASSERT_TRUE(BuildOptimalPalette(DibSource::FromBlock(&picture.info, picture.bits.data()), t, p));
            // Compares the full 256 entries even for 1 and 4 bits, whose pixels can reach only 2
            // or 16 of them.
            EXPECT_EQ(std::memcmp(p, picture.info.bmiColors, sizeof p), 0) << bits << " bits, t " << t;
        }
    }
}

TEST(OptimalPalette, ParameterZeroKeepsEveryColourOfASmallPicture) {
    // 200 distinct colours, each used a few times, on the standard palette as seeds.
    const Picture picture = Picture::Make(50, 12, 24, [](int x, int y) {
        // The 600 pixels go through n = 0..199 three times. Red alone keeps the colours distinct,
        // because 251 is prime and larger than each n.
        const uint32_t n = uint32_t((x + 50 * y) % 200);
        return (n * 37 % 251) << 16 | (n * 11 % 241) << 8 | (n * 5 + 1);
    });
    Palette p;
    BuildStandardPalette(p);
    // With t 0 a box holds just its own colour. At most 200 slots are ever counted, so a slot with
    // count 0 remains for each new colour and no counted one is overwritten.
    ASSERT_TRUE(BuildOptimalPalette(DibSource::FromBlock(&picture.info, picture.bits.data()), 0, p));
    std::set<uint32_t> palette;
    for (const RgbQuad& q : p)
        palette.insert(uint32_t(q.rgbRed) << 16 | uint32_t(q.rgbGreen) << 8 | q.rgbBlue);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 50; ++x)
            EXPECT_TRUE(palette.count(picture.ColorAt(x, y))) << x << "," << y;
}

TEST(OptimalPalette, BoxBoundsAreInclusive) {
    // Seed 0 at (100, 100, 100) with t 2; the other seeds far away. A pixel 2 off on every channel
    // is counted in seed 0; one 3 off in red replaces a slot.
    auto build = [](uint32_t pixel) {
        std::vector<RgbQuad> seeds(256, RgbQuad{0, 0, 0, 0});
        seeds[0] = RgbQuad{100, 100, 100, 0};
        const Picture picture = Picture::Make(1, 1, 24, [&](int, int) { return pixel; });
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda
        // returns the seeds.
        EXPECT_TRUE(
            BuildOptimalPalette(DibSource::FromBlock(&picture.info, picture.bits.data()), 2, seeds.data()));
        return seeds;
    };
    EXPECT_EQ(build(0x666262)[0], (RgbQuad{100, 100, 100, 0})); // red 102, green 98, blue 98
    const auto replaced = build(0x676464);                      // red 103
    // No slot has been counted yet and the cursor starts at 0, so the miss lands in slot 0.
    EXPECT_EQ(replaced[0], (RgbQuad{100, 100, 103, 0}));
}

TEST(OptimalPalette, OnlyTheLowestOfSeveralBoxesIsCounted) {
    // Entries 0 and 1 both hold the first pixel; the second pixel matches nothing and replaces the
    // first slot whose count is still 0. Had entry 1 been counted, entry 0 would be replaced.
    std::vector<RgbQuad> seeds(256, RgbQuad{255, 255, 255, 0});
    seeds[0] = RgbQuad{50, 50, 50, 0};
    seeds[1] = RgbQuad{50, 50, 51, 0};
    const Picture picture =
        Picture::Make(2, 1, 24, [](int x, int) { return x == 0 ? 0x323232u : 0x000000u; });
    ASSERT_TRUE(
        BuildOptimalPalette(DibSource::FromBlock(&picture.info, picture.bits.data()), 1, seeds.data()));
    EXPECT_EQ(seeds[0], (RgbQuad{50, 50, 50, 0}));
    EXPECT_EQ(seeds[1], (RgbQuad{0, 0, 0, 0}));
}

TEST(OptimalPalette, MatchesTheStepByStepBuildPixelForPixel) {
    struct Case {
        const char* name;
        int width, height, bits, t;
        std::function<uint32_t(int, int, std::mt19937&)> color;
    };
    auto noise = [](int, int, std::mt19937& r) { return uint32_t(r()) & 0xFFFFFF; };
    // The largest factor, 39, gives 195, 117 and 39, so no channel carries into the next one.
    auto fewColours = [](int, int, std::mt19937& r) { return uint32_t(r() % 40) * 0x050301u; };
    auto smooth = [](int x, int y, std::mt19937& r) {
        return uint32_t(std::min(255, x * 2 + int(r() % 5))) << 16 | uint32_t(y * 3) << 8 |
               uint32_t((x + y) % 256);
    };
    const std::vector<Case> cases = {
        {"noise t 0", 64, 48, 24, 0, noise},
        {"noise t 2", 64, 48, 24, 2, noise},
        {"noise t 16", 64, 48, 24, 16, noise},
        {"few colours t 0", 80, 60, 24, 0, fewColours},
        {"few colours t 3", 80, 60, 24, 3, fewColours},
        {"smooth t 2", 100, 70, 24, 2, smooth},
        {"smooth t 5", 100, 70, 24, 5, smooth},
        {"smooth t 1, 32 bits", 60, 40, 32, 1, smooth},
    };
    for (const Case& c : cases) {
        // A new generator for each case keeps its pixels independent of the cases before it.
        std::mt19937 rng(17);
        std::vector<uint32_t> colors;
        // The generator changes with each call, so colours are drawn once in row order and stored.
        // The pictures then read them by position, whatever order they are filled in.
        for (int i = 0; i < c.width * c.height; ++i)
            colors.push_back(c.color(i % c.width, i / c.width, rng));
        Picture picture = Picture::Make(c.width, c.height, 24,
                                        [&](int x, int y) { return colors[size_t(y * c.width + x)]; });
        if (c.bits == 32) {
            // Widen to blue, green, red, unused.
            Picture wide = Picture::Make(c.width, c.height, 24, [](int, int) { return 0u; });
            wide.info.bmiHeader.biBitCount = 32;
            (void)ComputeSizeImage(wide.info.bmiHeader);
            // The buffer size comes from biSizeImage, which has to be recomputed after the change
            // of bit count.
            wide.bits.assign(wide.info.bmiHeader.biSizeImage, 0);
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x) {
                    const uint32_t v = colors[size_t(y * c.width + x)];
                    // Rows lie bottom-up and need no padding at 4 bytes per pixel. At 60 x 40,
                    // picture row 0 starts at byte 39 * 240 = 9360.
                    uint8_t* p =
                        wide.bits.data() + size_t(c.height - 1 - y) * size_t(c.width) * 4 + size_t(x) * 4;
                    p[0] = uint8_t(v);
                    p[1] = uint8_t(v >> 8);
                    p[2] = uint8_t(v >> 16);
                    // Non-zero, so a build that let the fourth byte into the colour would differ.
                    p[3] = 0x77;
                }
            picture = wide;
        }
        std::vector<RgbQuad> expected = Seeds(3), actual = Seeds(3);
        OptimalByTheBook(picture, c.t, expected.data());
        ASSERT_TRUE(BuildOptimalPalette(DibSource::FromBlock(&picture.info, picture.bits.data()), c.t,
                                        actual.data()));
        for (int e = 0; e < 256; ++e)
            EXPECT_EQ(actual[size_t(e)], expected[size_t(e)]) << c.name << ", entry " << e;
    }
}

TEST(OptimalPalette, ThresholdClimbsPastLargeCountsAsTheRoundsWould) {
    // Every slot is matched many times (t 0, the seeds are the picture's 256 colours), with uneven
    // counts; then new colours arrive and the threshold must climb to the smallest count.
    std::vector<RgbQuad> seeds(256);
    for (int i = 0; i < 256; ++i)
        seeds[size_t(i)] = RgbQuad{uint8_t(i), uint8_t(i), 0, 0};
    const int width = 256, height = 40;
    const Picture picture = Picture::Make(width, height, 24, [](int x, int y) {
        // Red x, green 1, blue 255: 256 colours, each in both of the last rows. The rows above
        // have blue 0, so at t 0 none of these falls into a box made from an earlier pixel.
        if (y >= height - 2)
            return 0x010000u * uint32_t(x) + 0x0001FFu; // new colours
        const uint32_t entry = uint32_t((x * 7 + y * (x % 3 + 1)) % 256);
        return entry << 16 | entry << 8;
    });
    std::vector<RgbQuad> expected = seeds, actual = seeds;
    OptimalByTheBook(picture, 0, expected.data());
    ASSERT_TRUE(
        BuildOptimalPalette(DibSource::FromBlock(&picture.info, picture.bits.data()), 0, actual.data()));
    int replaced = 0;
    for (int e = 0; e < 256; ++e) {
        EXPECT_EQ(actual[size_t(e)], expected[size_t(e)]) << "entry " << e;
        replaced += actual[size_t(e)].rgbBlue == 255;
    }
    EXPECT_GT(replaced, 0);
}

TEST(OptimalPalette, ReplacedEntriesGetReservedZeroOthersKeepTheirs) {
    std::vector<RgbQuad> seeds = Seeds(8);
    const std::vector<RgbQuad> before = seeds;
    const Picture picture = Picture::Make(3, 1, 24, [](int x, int) { return 0x102030u * uint32_t(x + 1); });
    ASSERT_TRUE(
        BuildOptimalPalette(DibSource::FromBlock(&picture.info, picture.bits.data()), 0, seeds.data()));
    int replaced = 0;
    for (size_t e = 0; e < 256; ++e) {
        if (seeds[e] == before[e])
            continue;
        ++replaced;
        EXPECT_EQ(seeds[e].rgbReserved, 0);
    }
    // The three pixels differ from one another and t is 0, so each takes a slot of its own.
    EXPECT_EQ(replaced, 3);
}

TEST(PaletteButtons, SetModeAndPaletteAndClearTheAdjustments) {
    FrameDocState state;
    // FDF_GLASS is no palette mode; it is set to show that changing the mode leaves other flags
    // alone.
    state.m_dwFlags = FDF_PAL_OPTIMAL | FDF_GLASS;
    state.m_save.nAdjustRed = 40;
    state.m_save.nAdjustBlue = -3;
    const Picture picture = Picture::Make(4, 4, 24, [](int x, int) { return 0x0A0B0Cu * uint32_t(x); });
    ASSERT_TRUE(
        ApplyPaletteButton(state, FDF_PAL_MONO, DibSource::FromBlock(&picture.info, picture.bits.data()), 2));
    EXPECT_EQ(state.m_dwFlags, FDF_PAL_MONO | FDF_GLASS);
    EXPECT_EQ(state.m_outputPalette[77], (RgbQuad{77, 77, 77, 0}));
    EXPECT_EQ(state.m_save.nAdjustRed, 0);
    EXPECT_EQ(state.m_save.nAdjustBlue, 0);

    // An 8-bit picture brings its own table with the optimal mode, as opening the dialog does.
    const Picture indexed = Picture::Make(
        2, 2, 8, [](int, int) { return 1u; },
        [](int i) {
            return RgbQuad{1, uint8_t(i), 2, 0};
        });
    // The state is still in mono mode from the button above, so this also shows the switch back to
    // optimal.
    TakePictureColorTable(state, indexed.info);
    EXPECT_EQ(state.m_dwFlags, FDF_PAL_OPTIMAL | FDF_GLASS);
    EXPECT_EQ(state.m_outputPalette[9], (RgbQuad{1, 9, 2, 0}));
}

} // namespace
