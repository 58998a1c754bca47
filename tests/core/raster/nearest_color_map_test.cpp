#include "documents/Palette.h"
#include "platform/raster/NearestColorMap.h"
#include "platform/raster/NearestColorTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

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
// including clustered tables far from most of the cube, tables full of duplicates and short tables,
// with cells built as they are met.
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
        const int expected = BruteForceNearest(palette, c.count, r, g, b);
        ASSERT_EQ(map.Nearest(uint8_t(r), uint8_t(g), uint8_t(b)), expected)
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

// The full search for a whole line of blue values at once: per blue value the smallest key of
// distance and index, so that ties go to the lowest index as in the plain search. Written for the
// compiler to do eight or more blue values at a time.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("O3")))
#endif
void FullSearchLine(const RgbQuad* palette, int r, int g, int32_t* best) {
    for (int b = 0; b < 256; ++b)
        best[b] = INT32_MAX;
    for (int i = 0; i < 256; ++i) {
        const int dr = r - palette[i].rgbRed, dg = g - palette[i].rgbGreen, eb = palette[i].rgbBlue;
        const int32_t base = dr * dr + dg * dg;
        for (int32_t b = 0; b < 256; ++b)
            best[b] = std::min(best[b], ((base + (b - eb) * (b - eb)) << 8) | i);
    }
}

struct GridCase {
    const char* name;
    int red, green, blue; // adjustments
};

class GridSearch : public ::testing::TestWithParam<GridCase> {};

// The standard palette, as it is and shifted (with clamping making equal levels, whose lower index
// must win), gives the full search's answer for every colour. Optimised builds check the whole cube;
// others every seventh red value, to stay quick under the sanitizers.
TEST_P(GridSearch, MatchesTheFullSearchOnEveryColour) {
    const GridCase c = GetParam();
    RgbQuad palette[256] = {};
    BuildStandardPalette(palette);
    ApplyColorAdjustment(palette, c.red, c.green, c.blue);
    const NearestColorMap map(palette, 256);
    ASSERT_TRUE(map.IsGrid());
#ifdef NDEBUG
    const int redStep = 1;
#else
    const int redStep = 7;
#endif
    // Red values shared out over a few threads; each counts its own mismatches and keeps the first.
    const int threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    std::vector<int> mismatches(size_t(threads), 0);
    std::vector<std::string> first(static_cast<size_t>(threads));
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            int32_t best[256];
            for (int r = t * redStep; r < 256; r += threads * redStep) {
                for (int g = 0; g < 256; ++g) {
                    FullSearchLine(palette, r, g, best);
                    for (int b = 0; b < 256; ++b) {
                        const uint8_t got = map.Nearest(uint8_t(r), uint8_t(g), uint8_t(b));
                        if (got != uint8_t(best[b]) && mismatches[size_t(t)]++ == 0)
                            first[size_t(t)] = std::to_string(r) + "," + std::to_string(g) + "," +
                                               std::to_string(b) + ": " + std::to_string(got) + " against " +
                                               std::to_string(best[b] & 255);
                    }
                }
            }
        });
    }
    for (auto& thread : pool)
        thread.join();
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(mismatches[size_t(t)], 0) << c.name << " at " << first[size_t(t)];
}

INSTANTIATE_TEST_SUITE_P(StandardPalette, GridSearch,
                         ::testing::Values(GridCase{"plain", 0, 0, 0}, GridCase{"shifted", 100, -50, 17},
                                           GridCase{"saturated", 255, -255, 40}),
                         [](const auto& p) { return std::string(p.param.name); });

// Tables that are not the grid keep the cell search: one entry off, or a short table.
TEST(GridSearch, OnlyGridTablesAreSearchedByChannel) {
    RgbQuad palette[256] = {};
    BuildStandardPalette(palette);
    EXPECT_TRUE(NearestColorMap(palette, 256).IsGrid());
    EXPECT_FALSE(NearestColorMap(palette, 255).IsGrid());
    palette[77].rgbGreen = 1;
    const NearestColorMap off(palette, 256);
    EXPECT_FALSE(off.IsGrid());
    EXPECT_EQ(off.Nearest(32 * 5, 1, 64), 77);
    BuildMonoPalette(palette);
    EXPECT_FALSE(NearestColorMap(palette, 256).IsGrid());
}

// The table gives the full search's answer while several threads, each with its own map, fill it at
// once, each walking the same colours from a different red (so that they meet cells another is
// filling); a grey table has ties between every pair of levels. The colours are whole cells of
// 4 x 4 x 4, a sixteenth of the red-green plane's cells with every blue: a red cell and a green
// cell adding up to a multiple of 16, so that every bit of every channel takes both values.
TEST(ColorTable, ThreadsFillingOneTableGiveTheFullSearch) {
    std::mt19937 rng(99);
    for (const char* name : {"random", "grey", "clustered"}) {
        RgbQuad palette[256] = {};
        if (std::string(name) == "grey") {
            BuildMonoPalette(palette);
        } else {
            const bool clustered = std::string(name) == "clustered";
            for (auto& q : palette)
                q = clustered
                        ? RgbQuad{uint8_t(100 + rng() % 24), uint8_t(100 + rng() % 24), uint8_t(rng()), 0}
                        : RgbQuad{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 0};
        }
        const auto table = NearestColorTable::ForTable(palette, 256);
        ASSERT_TRUE(table);
        EXPECT_EQ(NearestColorTable::ForTable(palette, 256), table) << "the table in use is shared";
        constexpr int kThreads = 4;
        std::vector<int> mismatches(kThreads, 0);
        std::vector<std::string> first(kThreads);
        std::vector<std::thread> pool;
        for (int t = 0; t < kThreads; ++t) {
            pool.emplace_back([&, t] {
                const NearestColorMap map(palette, 256);
                int32_t best[256];
                uint8_t line[256 * 4], got[256];
                for (int k = 0; k < 256; ++k) {
                    const int r = (k + 64 * t) % 256;
                    for (int g = 0; g < 256; ++g) {
                        if (((r >> 2) + (g >> 2)) % 16 != 0)
                            continue;
                        FullSearchLine(palette, r, g, best);
                        for (int b = 0; b < 256; ++b) {
                            line[4 * b] = uint8_t(b);
                            line[4 * b + 1] = uint8_t(g);
                            line[4 * b + 2] = uint8_t(r);
                            line[4 * b + 3] = 0;
                        }
                        table->MapRow(line, 256, got, map);
                        for (int b = 0; b < 256; ++b) {
                            if (got[b] != uint8_t(best[b]) && mismatches[size_t(t)]++ == 0)
                                first[size_t(t)] =
                                    std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b);
                        }
                    }
                }
            });
        }
        for (auto& thread : pool)
            thread.join();
        for (int t = 0; t < kThreads; ++t)
            EXPECT_EQ(mismatches[size_t(t)], 0) << name << " at " << first[size_t(t)];
    }
}

// Tables are found again only for the same colours, and only while one is held.
TEST(ColorTable, AHeldTableIsFoundForItsColoursAlone) {
    RgbQuad a[256] = {}, b[256] = {};
    BuildMonoPalette(a);
    BuildMonoPalette(b);
    b[200].rgbBlue = 7;
    auto held = NearestColorTable::ForTable(a, 256);
    ASSERT_TRUE(held);
    EXPECT_NE(NearestColorTable::ForTable(b, 256), held);
    EXPECT_NE(NearestColorTable::ForTable(a, 255), held);
    EXPECT_EQ(NearestColorTable::ForTable(a, 256), held);
    const NearestColorMap map(b, 256);
    const uint8_t pixel[4] = {7, 200, 200, 0};
    uint8_t got = 0;
    NearestColorTable::ForTable(b, 256)->MapRow(pixel, 1, &got, map);
    EXPECT_EQ(got, 200);
}
