#include "output/QualityPalette.h"

#include "documents/Palette.h"
#include "platform/raster/NearestColorMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <tuple>

namespace {

// A smooth two-axis gradient with a little noise, as video gives.
ColorHistogram GradientHistogram() {
    ColorHistogram histogram;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-3, 3);
    auto c = [&](int v) { return uint8_t(std::clamp(v + noise(random), 0, 255)); };
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            histogram.Add(c(x * 255 / 319), c(y * 255 / 239), c(255 - (x + y) * 255 / 558));
    return histogram;
}

// The squared error of the histogram's exact colours, each mapped to its nearest entry as the save
// maps it (PaletteError takes each cell's mean, which hides the colours within a cell).
double ExactError(const ColorHistogram& histogram, const RgbQuad* palette) {
    const NearestColorMap map(palette, 256);
    double squares = 0;
    for (const auto& c : histogram.ExactColors()) {
        const RgbQuad& e = palette[map.Nearest(uint8_t(c.rgb >> 16), uint8_t(c.rgb >> 8), uint8_t(c.rgb))];
        const int dr = int(c.rgb >> 16) - e.rgbRed, dg = int(c.rgb >> 8 & 0xFF) - e.rgbGreen,
                  db = int(c.rgb & 0xFF) - e.rgbBlue;
        squares += double(c.count) * double(dr * dr + dg * dg + db * db);
    }
    return squares;
}

TEST(QualityPalette, FewColoursAreKeptExactly) {
    // Colours in cells of their own come back exactly: every pixel maps with no error.
    const std::vector<std::tuple<int, int, int>> colours = {{0, 0, 0},     {255, 255, 255}, {200, 10, 30},
                                                            {17, 99, 201}, {128, 128, 128}, {250, 240, 5}};
    ColorHistogram histogram;
    for (size_t i = 0; i < colours.size(); ++i)
        for (size_t n = 0; n <= i * 10; ++n)
            histogram.Add(uint8_t(std::get<0>(colours[i])), uint8_t(std::get<1>(colours[i])),
                          uint8_t(std::get<2>(colours[i])));
    RgbQuad palette[256] = {};
    const bool fixed[256] = {};
    ASSERT_TRUE(BuildQualityPalette(histogram, 16, fixed, palette));
    EXPECT_EQ(PaletteError(histogram, palette, 256), 0.0);
    // Six colours made six entries; the rest repeat entry 0, so the mapping never picks them.
    const NearestColorMap map(palette, 256);
    std::set<int> picked;
    for (const auto& [r, g, b] : colours)
        picked.insert(map.Nearest(uint8_t(r), uint8_t(g), uint8_t(b)));
    EXPECT_EQ(picked, (std::set<int>{0, 1, 2, 3, 4, 5}));
    for (int i = 6; i < 256; ++i)
        EXPECT_TRUE(palette[i].rgbRed == palette[0].rgbRed && palette[i].rgbGreen == palette[0].rgbGreen &&
                    palette[i].rgbBlue == palette[0].rgbBlue);
}

TEST(QualityPalette, NoMoreColoursThanEntriesAreKeptEvenWithinOneCell) {
    // 200 colours a unit or two apart, most sharing histogram cells: all of them come back.
    ColorHistogram histogram;
    std::vector<uint32_t> colours;
    for (int r = 0; r < 8 && colours.size() < 200; ++r)
        for (int g = 0; g < 8 && colours.size() < 200; ++g)
            for (int b = 0; b < 8 && colours.size() < 200; b += 2) {
                histogram.Add(uint8_t(100 + r), uint8_t(50 + g), uint8_t(200 + b));
                colours.push_back(uint32_t(100 + r) << 16 | uint32_t(50 + g) << 8 | uint32_t(200 + b));
            }
    ASSERT_EQ(histogram.FewColors().size(), 200u);
    auto missed = [&](const RgbQuad* palette) {
        const NearestColorMap map(palette, 256);
        int count = 0;
        for (uint32_t c : colours) {
            const RgbQuad& e = palette[map.Nearest(uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c))];
            count += (uint32_t(e.rgbRed) << 16 | uint32_t(e.rgbGreen) << 8 | e.rgbBlue) != c;
        }
        return count;
    };
    RgbQuad palette[256] = {};
    const bool fixed[256] = {};
    ASSERT_TRUE(BuildQualityPalette(histogram, 256, fixed, palette));
    EXPECT_EQ(missed(palette), 0);
    // Fewer entries than colours: the cut takes over.
    ASSERT_TRUE(BuildQualityPalette(histogram, 199, fixed, palette));
    EXPECT_GT(missed(palette), 0);
    for (int i = 0; i < 57; ++i)
        histogram.Add(uint8_t(i), 0, 0);
    EXPECT_TRUE(histogram.FewColors().empty());
}

TEST(QualityPalette, FitsFarBetterThanTheFixedPalettes) {
    const ColorHistogram histogram = GradientHistogram();
    RgbQuad standard[256] = {};
    BuildStandardPalette(standard);
    RgbQuad quality[256] = {};
    const bool fixed[256] = {};
    ASSERT_TRUE(BuildQualityPalette(histogram, 256, fixed, quality));
    const double pixels = double(histogram.Total());
    const double standardMse = PaletteError(histogram, standard, 256) / pixels / 3;
    const double qualityMse = PaletteError(histogram, quality, 256) / pixels / 3;
    EXPECT_LT(qualityMse * 8, standardMse) << qualityMse << " against " << standardMse;
    // Fewer colours fit worse, but still as a palette should.
    RgbQuad small[256] = {};
    ASSERT_TRUE(BuildQualityPalette(histogram, 16, fixed, small));
    const double smallMse = PaletteError(histogram, small, 256) / pixels / 3;
    EXPECT_GT(smallMse, qualityMse);
    EXPECT_LT(smallMse, standardMse * 4);
}

TEST(QualityPalette, NearColoursShareAnEntryAtTheirMean) {
    // Two entries for three colours: the two near ones share an entry at their mean, the far one
    // has its own, which leaves an error of 2 for each of the 200 near pixels.
    ColorHistogram histogram;
    for (int i = 0; i < 100; ++i) {
        histogram.Add(10, 20, 30);
        histogram.Add(12, 22, 30);
        histogram.Add(240, 100, 0);
    }
    RgbQuad palette[256] = {};
    const bool fixed[256] = {};
    ASSERT_TRUE(BuildQualityPalette(histogram, 2, fixed, palette));
    const double error = PaletteError(histogram, palette, 256);
    EXPECT_LE(error, 100 * 2 * 2.0 + 1e-9);
}

TEST(QualityPalette, PerceptualPassesFitBetterAsTheEyeSees) {
    // On colours of every hue, the passes in the perceptual space lower the error measured there,
    // which passes in red, green and blue alone leave higher; the error of the mapping itself stays
    // close.
    ColorHistogram histogram = GradientHistogram();
    std::mt19937 random(5);
    std::uniform_int_distribution<int> any(0, 255);
    for (int i = 0; i < 30000; ++i)
        histogram.Add(uint8_t(any(random)), uint8_t(any(random) / 4), uint8_t(any(random)));
    const bool fixed[256] = {};
    RgbQuad perceptual[256] = {}, plain[256] = {};
    ASSERT_TRUE(BuildQualityPalette(histogram, 32, fixed, perceptual));
    ASSERT_TRUE(BuildQualityPalette(histogram, 32, fixed, plain, 0));
    EXPECT_LT(PerceptualError(histogram, perceptual, 256), PerceptualError(histogram, plain, 256) * 0.97);
    EXPECT_LT(PaletteError(histogram, perceptual, 256), PaletteError(histogram, plain, 256) * 1.15);
}

TEST(QualityPalette, FixedEntriesKeepTheirColour) {
    const ColorHistogram histogram = GradientHistogram();
    RgbQuad palette[256] = {};
    palette[0] = RgbQuad{1, 2, 3, 0};
    palette[77] = RgbQuad{40, 50, 60, 9};
    bool fixed[256] = {};
    fixed[0] = fixed[77] = true;
    ASSERT_TRUE(BuildQualityPalette(histogram, 256, fixed, palette));
    EXPECT_EQ(palette[0].rgbBlue, 1);
    EXPECT_EQ(palette[0].rgbRed, 3);
    EXPECT_EQ(palette[77].rgbBlue, 40);
    EXPECT_EQ(palette[77].rgbReserved, 9);
    // 254 other entries were built, all distinct from each other on this histogram.
    std::set<uint32_t> distinct;
    for (int i = 1; i < 256; ++i) {
        if (i != 77)
            distinct.insert(uint32_t(palette[i].rgbRed) << 16 | uint32_t(palette[i].rgbGreen) << 8 |
                            palette[i].rgbBlue);
    }
    EXPECT_GT(distinct.size(), 240u);
}

TEST(QualityPalette, EmptyHistogramFails) {
    ColorHistogram histogram;
    RgbQuad palette[256] = {};
    palette[5].rgbRed = 9;
    const bool fixed[256] = {};
    EXPECT_FALSE(BuildQualityPalette(histogram, 256, fixed, palette));
    EXPECT_EQ(palette[5].rgbRed, 9);
}

TEST(QualityPalette, CloseColoursOfASmoothRampStayApart) {
    // A grey ramp of 1,000 colours, each a unit or less from the next, with a little tint: 128 entries
    // map it with a squared error below 1 a pixel (cells 8 units a side, which would merge every 8
    // greys, leave about 9).
    ColorHistogram histogram;
    for (int i = 0; i < 1000; ++i) {
        const uint8_t v = uint8_t(i * 255 / 999);
        histogram.Add(v, v, uint8_t(std::min(255, v + i % 3)));
    }
    RgbQuad palette[256] = {};
    const bool fixed[256] = {};
    ASSERT_TRUE(BuildQualityPalette(histogram, 128, fixed, palette));
    EXPECT_LT(PaletteError(histogram, palette, 256) / double(histogram.Total()), 1.0);
}

TEST(QualityPalette, ColoursWithinACellGetEntriesOfTheirOwn) {
    // 300 colours in five histogram cells, counted unevenly: 256 entries hold all but the rarest
    // exactly, so the squared error is below 0.2 a pixel, where one entry a cell leaves more than 3.
    ColorHistogram histogram;
    int made = 0;
    for (int cell = 0; cell < 5; ++cell)
        for (int r = 0; r < 4; ++r)
            for (int g = 0; g < 4; ++g)
                for (int b = 0; b < 4 && made < 300; ++b, ++made) {
                    if (made >= (cell + 1) * 60)
                        break;
                    for (int n = 0; n <= made % 7; ++n)
                        histogram.Add(uint8_t(40 * cell + r), uint8_t(200 - 30 * cell + g), uint8_t(64 + b));
                }
    ASSERT_EQ(histogram.ExactColors().size(), 300u);
    RgbQuad palette[256] = {};
    const bool fixed[256] = {};
    ASSERT_TRUE(BuildQualityPalette(histogram, 256, fixed, palette));
    EXPECT_LT(ExactError(histogram, palette) / double(histogram.Total()), 0.2);
}

TEST(QualityPalette, HistogramSamplesPicturesOfEachDepth) {
    // An 8-bit picture counts its table's colours; a step samples every step-th pixel and row.
    BitmapInfo256 info = {};
    info.bmiHeader.biWidth = 4;
    info.bmiHeader.biHeight = 4;
    info.bmiHeader.biBitCount = 8;
    info.bmiColors[3] = RgbQuad{30, 20, 10, 0};
    std::vector<uint8_t> bits(16, 3);
    ColorHistogram histogram;
    ASSERT_TRUE(histogram.AddPicture(DibSource::FromBlock(&info, bits.data()), 2));
    EXPECT_EQ(histogram.Total(), 4u);
    const auto& cell = histogram.Cells()[ColorHistogram::CellOf(10, 20, 30)];
    EXPECT_EQ(cell.count, 4u);
    EXPECT_EQ(cell.red, 40u);
    info.bmiHeader.biBitCount = 24;
    std::vector<uint8_t> rgb(4 * 4 * 3, 0);
    rgb[0] = 255; // bottom-left pixel blue
    ASSERT_TRUE(histogram.AddPicture(DibSource::FromBlock(&info, rgb.data()), 1));
    EXPECT_EQ(histogram.Total(), 20u);
    EXPECT_EQ(histogram.Cells()[ColorHistogram::CellOf(0, 0, 255)].count, 1u);
}

} // namespace
