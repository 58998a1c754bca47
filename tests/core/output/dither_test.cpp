#include "output/Dither.h"
#include "platform/io/ThreadBudget.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

struct Frame {
    int width, height;
    std::vector<uint8_t> bgr;
    void Set(int x, int y, int r, int g, int b) {
        uint8_t* p = &bgr[(size_t(y) * size_t(width) + size_t(x)) * 3];
        p[0] = uint8_t(b);
        p[1] = uint8_t(g);
        p[2] = uint8_t(r);
    }
};

Frame Flat(int width, int height, int r, int g, int b) {
    Frame f{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 3)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            f.Set(x, y, r, g, b);
    return f;
}

std::vector<uint8_t> MapFrame(Ditherer& d, int32_t mode, const Frame& f, const RgbQuad* palette, int count) {
    std::vector<uint8_t> out(size_t(f.width) * size_t(f.height));
    EXPECT_TRUE(
        d.Map(mode, f.bgr.data(), f.width * 3, f.width, f.height, palette, count, out.data(), f.width));
    return out;
}

// A grey ramp of 8 levels, 36 apart.
std::vector<RgbQuad> CoarseGreys() {
    std::vector<RgbQuad> palette;
    for (int i = 0; i < 8; ++i)
        palette.push_back(RgbQuad{uint8_t(i * 36), uint8_t(i * 36), uint8_t(i * 36), 0});
    return palette;
}

double MeanGrey(const std::vector<uint8_t>& indices, const std::vector<RgbQuad>& palette) {
    double sum = 0;
    for (uint8_t i : indices)
        sum += palette[i].rgbGreen;
    return sum / double(indices.size());
}

TEST(Dither, ModesKeepTheMeanOfAFlatArea) {
    // 50 lies between entries 36 and 72: without dithering every pixel is 36; dithered, the area's
    // mean comes near 50 (ordered within the reach of its offsets, diffusion closely).
    const auto palette = CoarseGreys();
    const Frame flat = Flat(64, 64, 50, 50, 50);
    struct Case {
        int32_t mode;
        double low, high;
    };
    for (const Case& c :
         {Case{DITHER_NONE, 36, 36}, Case{DITHER_ORDERED, 40, 52}, Case{DITHER_DIFFUSION, 48, 52}}) {
        Ditherer d;
        const auto out = MapFrame(d, c.mode, flat, palette.data(), int(palette.size()));
        const double mean = MeanGrey(out, palette);
        EXPECT_GE(mean, c.low) << c.mode;
        EXPECT_LE(mean, c.high) << c.mode;
    }
}

TEST(Dither, OrderedOffsetsAreTheBayerMatrix) {
    // With a palette of every grey, the index of (96, 100, 104), no grey within the reach left
    // alone, is 100 plus the offset: the 64 offsets of an 8 x 8 tile are each of -8 to +7 four
    // times, and tiles repeat.
    std::vector<RgbQuad> greys;
    for (int i = 0; i < 256; ++i)
        greys.push_back(RgbQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0});
    Ditherer d;
    const Frame flat = Flat(16, 16, 96, 100, 104);
    const auto out = MapFrame(d, DITHER_ORDERED, flat, greys.data(), 256);
    std::multiset<int> offsets;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            offsets.insert(out[size_t(y) * 16 + size_t(x)] - 100);
            EXPECT_EQ(out[size_t(y) * 16 + size_t(x)], out[size_t(y + 8) * 16 + size_t(x + 8)]);
        }
    for (int v = -8; v <= 7; ++v)
        EXPECT_EQ(offsets.count(v), 4u) << v;
    EXPECT_EQ(out[0], 92);
    EXPECT_EQ(out[1], 100); // the matrix's 32 in place 1
}

TEST(Dither, OrderedLeavesColoursThePaletteNearlyHolds) {
    // Within about two units a channel of an entry a colour keeps that entry everywhere; a little
    // further it is dithered.
    std::vector<RgbQuad> greys;
    for (int i = 0; i < 256; i += 8)
        greys.push_back(RgbQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0});
    struct Case {
        int r, g, b;
        bool kept;
    };
    for (const Case& c : {Case{80, 80, 80, true}, Case{82, 81, 80, true}, Case{82, 82, 82, true},
                          Case{82, 82, 83, false}, Case{84, 84, 84, false}}) {
        Ditherer d;
        const auto out =
            MapFrame(d, DITHER_ORDERED, Flat(16, 16, c.r, c.g, c.b), greys.data(), int(greys.size()));
        const std::set<uint8_t> used(out.begin(), out.end());
        EXPECT_EQ(used.size() == 1 && *used.begin() == 10, c.kept) << c.r << "," << c.g << "," << c.b;
    }
}

TEST(Dither, DiffusionLeavesStillPixelsAlone) {
    // A second frame that differs in a small square keeps every index outside it, however the
    // error from the square would have spread, and maps the square itself afresh.
    const auto palette = CoarseGreys();
    std::mt19937 random(3);
    std::uniform_int_distribution<int> grey(0, 255);
    Frame first = Flat(40, 30, 0, 0, 0);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const int v = grey(random);
            first.Set(x, y, v, v, v);
        }
    Ditherer d;
    const auto a = MapFrame(d, DITHER_DIFFUSION, first, palette.data(), 8);
    EXPECT_EQ(MapFrame(d, DITHER_DIFFUSION, first, palette.data(), 8), a);

    Frame second = first;
    for (int y = 10; y < 14; ++y)
        for (int x = 10; x < 14; ++x)
            second.Set(x, y, 250, 250, 250);
    // Changes within the threshold count as still too.
    second.Set(30, 20, first.bgr[(20 * 40 + 30) * 3 + 2] ^ 1, first.bgr[(20 * 40 + 30) * 3 + 1] ^ 1,
               first.bgr[(20 * 40 + 30) * 3] ^ 1);
    const auto b = MapFrame(d, DITHER_DIFFUSION, second, palette.data(), 8);
    int changedInside = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const size_t i = size_t(y) * 40 + size_t(x);
            const bool inside = x >= 10 && x < 14 && y >= 10 && y < 14;
            if (inside)
                changedInside += b[i] != a[i];
            else
                EXPECT_EQ(b[i], a[i]) << x << "," << y;
        }
    EXPECT_GT(changedInside, 0);
    // 250 is nearest 252 (entry 7) whatever error it takes, within the clamp.
    EXPECT_EQ(b[11 * 40 + 11], 7);

    // Another palette starts afresh: the picture then maps as a first frame does.
    auto other = palette;
    other[0].rgbRed = 1;
    Ditherer fresh;
    EXPECT_EQ(MapFrame(d, DITHER_DIFFUSION, second, other.data(), 8),
              MapFrame(fresh, DITHER_DIFFUSION, second, other.data(), 8));
}

TEST(Dither, SerpentineScanRunsOddRowsBackwards) {
    // Under a black row, which passes on no error, the second row is dithered right to left: as the
    // same row mirrored and scanned alone, mirrored back.
    const auto palette = CoarseGreys();
    const int values[8] = {18, 20, 25, 18, 40, 18, 55, 18};
    Frame two = Flat(8, 2, 0, 0, 0);
    Frame mirrored = Flat(8, 1, 0, 0, 0);
    for (int x = 0; x < 8; ++x) {
        two.Set(x, 1, values[x], values[x], values[x]);
        mirrored.Set(7 - x, 0, values[x], values[x], values[x]);
    }
    Ditherer d1, d2;
    const auto out = MapFrame(d1, DITHER_DIFFUSION, two, palette.data(), 8);
    const auto alone = MapFrame(d2, DITHER_DIFFUSION, mirrored, palette.data(), 8);
    std::vector<uint8_t> row1(out.begin() + 8, out.end()), expected(alone.rbegin(), alone.rend());
    EXPECT_EQ(row1, expected);
    // and a forward scan would differ on this row
    Frame forward = Flat(8, 1, 0, 0, 0);
    for (int x = 0; x < 8; ++x)
        forward.Set(x, 0, values[x], values[x], values[x]);
    Ditherer d3;
    EXPECT_NE(MapFrame(d3, DITHER_DIFFUSION, forward, palette.data(), 8), row1);
}

TEST(Dither, RowsLikeTheFrameBeforeMapAsAfresh) {
    // Frames that share rows with the one before (a moving block, a row changed by one unit, the
    // block back where it was), then a palette with one entry moved: without error diffusion each
    // frame takes the indices that a ditherer that saw no frame before gives it, on 1 and 4 threads.
    auto palette = CoarseGreys();
    std::mt19937 random(3);
    std::uniform_int_distribution<int> grey(0, 255);
    Frame base = Flat(400, 360, 0, 0, 0);
    for (int y = 0; y < base.height; ++y)
        for (int x = 0; x < base.width; ++x) {
            const int v = grey(random);
            base.Set(x, y, v, (v * 3) % 256, 255 - v);
        }
    std::vector<Frame> frames{base, base, base, base, base};
    for (int y = 40; y < 90; ++y)
        for (int x = 10; x < 60; ++x)
            frames[1].Set(x, y, 250, 10, 10);
    frames[2] = frames[1];
    frames[2].bgr[size_t(200 * base.width + 7) * 3] ^= 1;
    auto moved = palette;
    moved[3].rgbRed = 200;
    for (int32_t mode : {DITHER_NONE, DITHER_ORDERED}) {
        for (int threads : {1, 4}) {
            ThreadBudget::Set(threads);
            Ditherer d;
            for (size_t n = 0; n < frames.size(); ++n) {
                const std::vector<RgbQuad>& table = n == 4 ? moved : palette;
                Ditherer fresh;
                EXPECT_EQ(MapFrame(d, mode, frames[n], table.data(), int(table.size())),
                          MapFrame(fresh, mode, frames[n], table.data(), int(table.size())))
                    << "mode " << mode << ", " << threads << " threads, frame " << n;
            }
        }
    }
    ThreadBudget::Set(0);
}

TEST(Dither, IndicesDoNotDependOnTheThreads) {
    // A frame large enough to be shared out, mapped in every mode on one thread and on several,
    // twice over so that diffusion's still pixels take part: the same indices.
    const auto palette = CoarseGreys();
    std::mt19937 random(5);
    std::uniform_int_distribution<int> grey(0, 255);
    Frame first = Flat(640, 400, 0, 0, 0);
    for (int y = 0; y < first.height; ++y)
        for (int x = 0; x < first.width; ++x) {
            const int v = (x + y) % 256 < 128 ? grey(random) : (x * 255) / first.width;
            first.Set(x, y, v, v, v);
        }
    Frame second = first;
    for (int y = 100; y < 300; ++y)
        for (int x = 200; x < 400; ++x)
            second.Set(x, y, (x * 7) % 256, 40, 200);
    for (int32_t mode : {DITHER_NONE, DITHER_ORDERED, DITHER_DIFFUSION}) {
        std::vector<uint8_t> results[2][2];
        for (int run = 0; run < 2; ++run) {
            ThreadBudget::Set(run == 0 ? 1 : 4);
            Ditherer d;
            results[run][0] = MapFrame(d, mode, first, palette.data(), int(palette.size()));
            results[run][1] = MapFrame(d, mode, second, palette.data(), int(palette.size()));
        }
        ThreadBudget::Set(0);
        EXPECT_EQ(results[0][0], results[1][0]) << mode;
        EXPECT_EQ(results[0][1], results[1][1]) << mode;
    }
}

} // namespace
