#include "documents/Palette.h"
#include "platform/raster/NearestColorMap.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>

namespace {

// The rule itself, written out plainly: smallest squared distance, lowest index on a tie.
int BruteForceNearest(const RgbQuad* palette, int count, int r, int g, int b) {
    int best = 0, bestDistance = INT_MAX;
    for (int i = 0; i < count; ++i) {
        const int dr = r - palette[i].rgbRed, dg = g - palette[i].rgbGreen, db = b - palette[i].rgbBlue;
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

struct PaletteCase {
    std::string name;
    int count;
};

class CellSearch : public ::testing::TestWithParam<PaletteCase> {};

// The per-cell candidate lists must give exactly the brute-force answer for every kind of table,
// including clustered tables far from most of the cube, tables full of duplicates and short tables.
TEST_P(CellSearch, MatchesTheFullSearchEverywhere) {
    const PaletteCase c = GetParam();
    std::mt19937 rng(1234);
    RgbQuad palette[256] = {};
    if (c.name == "standard") {
        BuildStandardPalette(palette);
    } else if (c.name == "grey") {
        BuildMonoPalette(palette);
    } else if (c.name == "random") {
        for (auto& q : palette)
            q = RgbQuad{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 0};
    } else if (c.name == "clustered") {
        for (auto& q : palette)
            q = RgbQuad{uint8_t(240 + rng() % 16), uint8_t(240 + rng() % 16), uint8_t(240 + rng() % 16), 0};
    } else if (c.name == "coarse") {
        // Few distinct values: many exact ties between entries.
        for (auto& q : palette)
            q = RgbQuad{uint8_t(64 * (rng() % 5)), uint8_t(64 * (rng() % 5)), uint8_t(64 * (rng() % 5)), 0};
    } // "zero": all entries black
    const NearestColorMap map(palette, c.count);
    for (int i = 0; i < 200000; ++i) {
        const int r = int(rng() & 255), g = int(rng() & 255), b = int(rng() & 255);
        ASSERT_EQ(map.Nearest(uint8_t(r), uint8_t(g), uint8_t(b)),
                  BruteForceNearest(palette, c.count, r, g, b))
            << c.name << " at " << r << "," << g << "," << b;
    }
    // Cell corners, where candidate pruning is tightest.
    for (int r = 0; r < 256; r += 7)
        for (int g = 0; g < 256; g += 8)
            for (int b = 7; b < 256; b += 8)
                ASSERT_EQ(map.Nearest(uint8_t(r), uint8_t(g), uint8_t(b)),
                          BruteForceNearest(palette, c.count, r, g, b));
}

INSTANTIATE_TEST_SUITE_P(Tables, CellSearch,
                         ::testing::Values(PaletteCase{"standard", 256}, PaletteCase{"grey", 256},
                                           PaletteCase{"random", 256}, PaletteCase{"clustered", 256},
                                           PaletteCase{"coarse", 256}, PaletteCase{"zero", 256},
                                           PaletteCase{"random", 16}, PaletteCase{"random", 2}),
                         [](const auto& p) { return p.param.name + std::to_string(p.param.count); });

TEST(CellSearch, SharedMapsFollowTheTable) {
    RgbQuad a[256] = {}, b[256] = {};
    BuildStandardPalette(a);
    BuildMonoPalette(b);
    const auto first = NearestColorMap::ForTable(a, 256);
    EXPECT_EQ(NearestColorMap::ForTable(a, 256), first);
    EXPECT_NE(NearestColorMap::ForTable(b, 256), first);
    a[0].rgbRed = 1;
    EXPECT_FALSE(first->SameTable(a, 256));
    EXPECT_NE(NearestColorMap::ForTable(a, 256), first);
}

} // namespace
