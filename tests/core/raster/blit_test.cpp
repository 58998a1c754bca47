#include "platform/raster/DibSurface.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A picture built byte by byte in the test, independent of the raster code's own pixel access.
struct TestPicture {
    BitmapInfo256 info{};
    std::vector<uint8_t> bits;

    TestPicture(int w, int h, int bitCount) {
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = h;
        info.bmiHeader.biBitCount = uint16_t(bitCount);
        const size_t rowBytes = size_t((bitCount * w + 31) / 32 * 4);
        info.bmiHeader.biSizeImage = uint32_t(rowBytes * size_t(h));
        bits.assign(info.bmiHeader.biSizeImage, 0);
    }
    size_t RowBytes() const {
        return size_t((info.bmiHeader.biBitCount * info.bmiHeader.biWidth + 31) / 32 * 4);
    }
    // Row y counted from the top; rows are stored bottom-up.
    uint8_t* Row(int y) { return bits.data() + size_t(info.bmiHeader.biHeight - 1 - y) * RowBytes(); }
    DibSource Source() const { return DibSource::FromBlock(&info, bits.data()); }
};

std::unique_ptr<DibSurface> MakeSurface(int w, int h, int bitCount, const RgbQuad* colors = nullptr) {
    BitmapInfoHeader header;
    header.biWidth = w;
    header.biHeight = h;
    header.biBitCount = uint16_t(bitCount);
    return DibSurface::Create(header, colors);
}

// Each source pixel of a 24-bit picture gets a colour that names its position.
ColorRef PositionColor(int x, int y) {
    return MakeColorRef(uint8_t(10 + x), uint8_t(100 + y), 7);
}

TestPicture PositionPicture(int w, int h) {
    TestPicture picture(w, h, 24);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = picture.Row(y) + 3 * x;
            p[0] = 7;
            p[1] = uint8_t(100 + y);
            p[2] = uint8_t(10 + x);
        }
    }
    return picture;
}

struct ScaleCase {
    int sw, sh, dw, dh;
};

class StretchScaling : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(StretchScaling, EveryDestinationPixelTakesTheNearestNeighbourSourcePixel) {
    const ScaleCase c = GetParam();
    const TestPicture src = PositionPicture(c.sw, c.sh);
    auto dst = MakeSurface(c.dw, c.dh, 24);
    ASSERT_TRUE(dst);
    ASSERT_TRUE(StretchBlt(*dst, 0, 0, c.dw, c.dh, src.Source(), 0, 0, c.sw, c.sh));
    for (int y = 0; y < c.dh; ++y) {
        for (int x = 0; x < c.dw; ++x) {
            ASSERT_EQ(GetPixel(*dst, x, y), PositionColor(x * c.sw / c.dw, y * c.sh / c.dh))
                << "at " << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, StretchScaling,
                         ::testing::Values(ScaleCase{4, 3, 4, 3}, ScaleCase{4, 3, 8, 6},
                                           ScaleCase{4, 3, 2, 1}, ScaleCase{5, 4, 7, 9},
                                           ScaleCase{9, 7, 4, 3}, ScaleCase{3, 5, 1, 1},
                                           ScaleCase{1, 1, 5, 2}));

TEST(StretchBlt, SourceRectangleAndClippedDestination) {
    const TestPicture src = PositionPicture(6, 6);
    auto dst = MakeSurface(5, 5, 24);
    ASSERT_TRUE(dst);
    const ColorRef untouched = MakeColorRef(1, 2, 3);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            ASSERT_NE(SetPixel(*dst, x, y, untouched), CLR_INVALID);
    // A 4x4 destination at (-1, 3): only columns 0..2 and rows 3..4 lie on the surface.
    ASSERT_TRUE(StretchBlt(*dst, -1, 3, 4, 4, src.Source(), 2, 1, 2, 2));
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            const bool inside = x <= 2 && y >= 3;
            const ColorRef expected =
                inside ? PositionColor(2 + (x + 1) * 2 / 4, 1 + (y - 3) * 2 / 4) : untouched;
            EXPECT_EQ(GetPixel(*dst, x, y), expected) << x << "," << y;
        }
    }
}

TEST(StretchBlt, RejectsEmptyRectanglesAndInvalidSources) {
    const TestPicture src = PositionPicture(2, 2);
    auto dst = MakeSurface(2, 2, 24);
    EXPECT_FALSE(StretchBlt(*dst, 0, 0, 0, 2, src.Source(), 0, 0, 2, 2));
    EXPECT_FALSE(StretchBlt(*dst, 0, 0, 2, 2, src.Source(), 0, 0, 2, -1));
    DibSource broken = src.Source();
    broken.bits = nullptr;
    EXPECT_FALSE(StretchBlt(*dst, 0, 0, 2, 2, broken, 0, 0, 2, 2));
    EXPECT_FALSE(MakeSurface(0, 2, 24));
    EXPECT_FALSE(MakeSurface(2, 2, 12));
    EXPECT_FALSE(MakeSurface(100000, 100000, 24)) << "oversized surfaces fail instead of allocating";
}

// Every source depth, read into a 24-bit surface: pixel bytes written by hand per depth.
struct DepthCase {
    int bitCount;
    std::vector<uint8_t> topRow; // bytes of the top row (padded by the picture)
    std::vector<ColorRef> expected;
};

class SourceDepth : public ::testing::TestWithParam<DepthCase> {};

TEST_P(SourceDepth, DecodesPixelsOfTheDepth) {
    const DepthCase& c = GetParam();
    const int w = int(c.expected.size());
    TestPicture src(w, 2, c.bitCount);
    for (int i = 0; i < 16; ++i)
        src.info.bmiColors[i] = RgbQuad{uint8_t(i * 3), uint8_t(i * 5), uint8_t(i * 7), 0};
    std::memcpy(src.Row(0), c.topRow.data(), c.topRow.size());
    std::memset(src.Row(1), 0xFF, src.RowBytes());
    auto dst = MakeSurface(w, 2, 24);
    ASSERT_TRUE(BitBlt(*dst, 0, 0, w, 2, src.Source(), 0, 0));
    for (int x = 0; x < w; ++x)
        EXPECT_EQ(GetPixel(*dst, x, 0), c.expected[size_t(x)]) << "pixel " << x;
    EXPECT_EQ(GetPixel(src.Source(), 0, 0), c.expected[0]);
}

ColorRef Entry(int i) {
    return MakeColorRef(uint8_t(i * 7), uint8_t(i * 5), uint8_t(i * 3));
}

INSTANTIATE_TEST_SUITE_P(
    Depths, SourceDepth,
    ::testing::Values(
        // 1 bit: most significant bit first.
        DepthCase{1, {0b10110000}, {Entry(1), Entry(0), Entry(1), Entry(1), Entry(0)}},
        // 4 bits: high nibble first.
        DepthCase{4, {0x3A, 0xF0}, {Entry(3), Entry(10), Entry(15)}},
        DepthCase{8, {2, 0, 15}, {Entry(2), Entry(0), Entry(15)}},
        // 16 bits, x-5-5-5: red 31 / green 1 / blue 16, then red 0 / green 15 / blue 2.
        DepthCase{16, {0x30, 0x7C, 0xE2, 0x01}, {MakeColorRef(255, 8, 132), MakeColorRef(0, 123, 16)}},
        // 24 bits: blue, green, red.
        DepthCase{24, {1, 2, 3, 250, 128, 0}, {MakeColorRef(3, 2, 1), MakeColorRef(0, 128, 250)}},
        // 32 bits: blue, green, red, unused.
        DepthCase{32, {1, 2, 3, 99, 9, 8, 7, 0}, {MakeColorRef(3, 2, 1), MakeColorRef(7, 8, 9)}}));

TEST(NearestEntry, TiesGoToTheLowestIndexAndDuplicatesNeverWin) {
    RgbQuad palette[256] = {};
    for (auto& q : palette)
        q = RgbQuad{200, 200, 200, 0};
    palette[0] = RgbQuad{0, 0, 30, 0}; // red 30
    palette[1] = RgbQuad{0, 0, 10, 0}; // red 10
    palette[2] = RgbQuad{0, 0, 50, 0}; // red 50
    palette[3] = RgbQuad{0, 0, 50, 0}; // duplicate of 2
    palette[4] = RgbQuad{0, 40, 0, 0}; // green 40
    auto dst = MakeSurface(1, 1, 8, palette);
    struct Case {
        ColorRef color;
        int expected;
    } cases[] = {
        {MakeColorRef(20, 0, 0), 0}, // 10 from entries 0 and 1: the lower index
        {MakeColorRef(40, 0, 0), 0}, // 10 from entries 0 and 2
        {MakeColorRef(50, 0, 0), 2}, // exact in 2 and 3
        {MakeColorRef(60, 0, 0), 2},      {MakeColorRef(0, 20, 0), 4}, // 400 from entry 4, 500 from entry 1
        {MakeColorRef(199, 200, 200), 5},
    };
    TestPicture src(1, 1, 24);
    for (const Case& c : cases) {
        src.bits[0] = BlueOf(c.color);
        src.bits[1] = GreenOf(c.color);
        src.bits[2] = RedOf(c.color);
        ASSERT_TRUE(BitBlt(*dst, 0, 0, 1, 1, src.Source(), 0, 0));
        EXPECT_EQ(dst->Bits()[0], c.expected) << std::hex << c.color;
        EXPECT_EQ(dst->ColorMap().Nearest(RedOf(c.color), GreenOf(c.color), BlueOf(c.color)), c.expected);
    }
}

TEST(NearestEntry, IndexedSourceIsMappedThroughItsOwnTableFirst) {
    RgbQuad target[256] = {};
    target[0] = RgbQuad{0, 0, 0, 0};
    target[1] = RgbQuad{255, 255, 255, 0};
    target[2] = RgbQuad{0, 0, 255, 0}; // red
    TestPicture src(3, 1, 8);
    src.info.bmiColors[0] = RgbQuad{250, 250, 250, 0}; // near white
    src.info.bmiColors[1] = RgbQuad{0, 10, 240, 0};    // near red
    src.info.bmiColors[2] = RgbQuad{20, 20, 20, 0};    // near black
    src.bits = {0, 1, 2, 0};
    auto dst = MakeSurface(3, 1, 8, target);
    ASSERT_TRUE(BitBlt(*dst, 0, 0, 3, 1, src.Source(), 0, 0));
    EXPECT_EQ(dst->Bits()[0], 1);
    EXPECT_EQ(dst->Bits()[1], 2);
    EXPECT_EQ(dst->Bits()[2], 0);
}

TEST(NearestEntry, LowDepthSurfacesSearchOnlyTheirOwnEntries) {
    RgbQuad palette[256] = {};
    palette[0] = RgbQuad{0, 0, 0, 0};
    palette[1] = RgbQuad{0, 0, 100, 0};
    palette[15] = RgbQuad{0, 0, 200, 0};
    palette[16] = RgbQuad{0, 0, 255, 0}; // beyond both tables
    const TestPicture src = [] {
        TestPicture p(1, 1, 24);
        p.bits[2] = 255;
        return p;
    }();
    auto four = MakeSurface(1, 1, 4, palette);
    auto one = MakeSurface(1, 1, 1, palette);
    ASSERT_TRUE(BitBlt(*four, 0, 0, 1, 1, src.Source(), 0, 0));
    ASSERT_TRUE(BitBlt(*one, 0, 0, 1, 1, src.Source(), 0, 0));
    EXPECT_EQ(four->Bits()[0] >> 4, 15);
    EXPECT_EQ(one->Bits()[0] >> 7, 1);
}

TEST(NearestEntry, ChangingTheColorTableChangesTheMapping) {
    RgbQuad palette[256] = {};
    palette[1] = RgbQuad{0, 0, 255, 0};
    auto dst = MakeSurface(1, 1, 8, palette);
    TestPicture src(1, 1, 24);
    src.bits[0] = 255; // pure blue
    ASSERT_TRUE(BitBlt(*dst, 0, 0, 1, 1, src.Source(), 0, 0));
    EXPECT_EQ(dst->Bits()[0], 0);
    const RgbQuad blue{255, 0, 0, 0};
    EXPECT_EQ(SetDIBColorTable(*dst, 7, 1, &blue), 1);
    ASSERT_TRUE(BitBlt(*dst, 0, 0, 1, 1, src.Source(), 0, 0));
    EXPECT_EQ(dst->Bits()[0], 7);
    auto deep = MakeSurface(1, 1, 24);
    EXPECT_EQ(SetDIBColorTable(*deep, 0, 1, &blue), 0) << "24-bit surfaces have no colour table";
}

// Blits onto an 8-bit surface against a reference computed here pixel by pixel: destination (x, y)
// of the rectangle takes source (sx + x * sw / dw, sy + y * sh / dh), its colour (through the source
// table for 8-bit sources) becomes the nearest destination entry by a full search, lowest index on a
// tie; pixels outside either picture keep what they held.
struct BlitGeometry {
    const char* name;
    int srcW, srcH, dstW, dstH;
    int dx, dy, dw, dh, sx, sy, sw, sh;
};

// How the destination table relates to the source's.
enum class TableKind {
    Same,          // every index maps to itself
    SameRepeating, // the same, but two source entries share a colour: the later maps to the earlier
    Reversed,      // the same colours in reverse order
    Shifted,       // colours a little off, so each index goes to its nearest neighbour
};

struct IndexedBlitCase {
    BlitGeometry geometry;
    TableKind table;
    int srcBits;
};

std::string IndexedBlitName(const ::testing::TestParamInfo<IndexedBlitCase>& info) {
    static const char* const tables[] = {"Same", "SameRepeating", "Reversed", "Shifted"};
    return std::string(info.param.geometry.name) + "_" + tables[int(info.param.table)] + "_" +
           std::to_string(info.param.srcBits);
}

class IndexedBlit : public ::testing::TestWithParam<IndexedBlitCase> {};

TEST_P(IndexedBlit, MatchesThePixelByPixelReference) {
    const IndexedBlitCase& c = GetParam();
    const BlitGeometry& g = c.geometry;
    RgbQuad srcTable[256], dstTable[256];
    for (int i = 0; i < 256; ++i)
        srcTable[i] = RgbQuad{uint8_t(i * 37), uint8_t(i * 91 + 5), uint8_t(i * 53 + 11), 0};
    if (c.table == TableKind::SameRepeating)
        srcTable[200] = srcTable[17];
    for (int i = 0; i < 256; ++i) {
        dstTable[i] = srcTable[c.table == TableKind::Reversed ? 255 - i : i];
        if (c.table == TableKind::Shifted)
            dstTable[i].rgbRed = uint8_t(dstTable[i].rgbRed ^ 0x55);
    }
    const auto sourceIndex = [](int x, int y) { return uint8_t(x * 29 + y * 83 + x * y); };
    TestPicture src(g.srcW, g.srcH, c.srcBits);
    for (int i = 0; i < 256; ++i)
        src.info.bmiColors[i] = srcTable[i];
    for (int y = 0; y < g.srcH; ++y) {
        for (int x = 0; x < g.srcW; ++x) {
            const uint8_t index = sourceIndex(x, y);
            if (c.srcBits == 8) {
                src.Row(y)[x] = index;
            } else {
                uint8_t* p = src.Row(y) + 3 * x;
                p[0] = srcTable[index].rgbBlue;
                p[1] = srcTable[index].rgbGreen;
                p[2] = srcTable[index].rgbRed;
            }
        }
    }
    const auto nearest = [&](const RgbQuad& q) {
        int best = 0, bestDistance = INT_MAX;
        for (int i = 0; i < 256; ++i) {
            const int dr = q.rgbRed - dstTable[i].rgbRed, dg = q.rgbGreen - dstTable[i].rgbGreen,
                      db = q.rgbBlue - dstTable[i].rgbBlue;
            const int distance = dr * dr + dg * dg + db * db;
            if (distance < bestDistance) {
                best = i;
                bestDistance = distance;
            }
        }
        return uint8_t(best);
    };

    auto dst = MakeSurface(g.dstW, g.dstH, 8, dstTable);
    ASSERT_TRUE(dst);
    const size_t rowBytes = size_t((g.dstW + 3) / 4 * 4);
    const auto dstAt = [&](int x, int y) -> uint8_t& {
        return dst->Bits()[size_t(g.dstH - 1 - y) * rowBytes + size_t(x)];
    };
    const auto before = [](int x, int y) { return uint8_t(x * 7 + y * 3 + 1); };
    for (int y = 0; y < g.dstH; ++y)
        for (int x = 0; x < g.dstW; ++x)
            dstAt(x, y) = before(x, y);

    ASSERT_TRUE(StretchBlt(*dst, g.dx, g.dy, g.dw, g.dh, src.Source(), g.sx, g.sy, g.sw, g.sh));
    int written = 0;
    for (int y = 0; y < g.dstH; ++y) {
        for (int x = 0; x < g.dstW; ++x) {
            const int rx = x - g.dx, ry = y - g.dy;
            const int px = g.sx + rx * g.sw / g.dw, py = g.sy + ry * g.sh / g.dh;
            const bool inside = rx >= 0 && rx < g.dw && ry >= 0 && ry < g.dh && px >= 0 && px < g.srcW &&
                                py >= 0 && py < g.srcH;
            const uint8_t expected = inside ? nearest(srcTable[sourceIndex(px, py)]) : before(x, y);
            written += inside;
            ASSERT_EQ(int(dstAt(x, y)), int(expected))
                << "at " << x << "," << y << (inside ? "" : " (outside)");
        }
    }
    EXPECT_GT(written, 0) << "the case writes something";
}

std::vector<IndexedBlitCase> IndexedBlitCases() {
    const BlitGeometry geometries[] = {
        {"Whole", 37, 23, 37, 23, 0, 0, 37, 23, 0, 0, 37, 23},
        // Destination clipped on the left and bottom, source rectangle running off the right.
        {"UnscaledClipped", 37, 23, 40, 20, -3, 5, 37, 23, 2, 1, 37, 23},
        // Source rectangle running off the right and the bottom of the picture.
        {"ScaledUpSourceRect", 13, 11, 45, 31, 1, 2, 41, 29, 8, 7, 7, 5},
        // Source rectangle starting left of and above the picture.
        {"ScaledDownOffPicture", 41, 29, 15, 11, 0, 0, 13, 9, -4, -3, 41, 29},
        {"WiderOnly", 19, 7, 50, 7, 0, 0, 50, 7, 0, 0, 19, 7},
        // Columns unscaled, rows repeated; the rectangle runs off the destination's bottom right.
        {"TallerOnly", 19, 7, 21, 17, 5, 3, 19, 21, 0, 0, 19, 7},
    };
    std::vector<IndexedBlitCase> cases;
    for (const BlitGeometry& g : geometries) {
        for (TableKind t :
             {TableKind::Same, TableKind::SameRepeating, TableKind::Reversed, TableKind::Shifted})
            cases.push_back({g, t, 8});
        cases.push_back({g, TableKind::Shifted, 24});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, IndexedBlit, ::testing::ValuesIn(IndexedBlitCases()), IndexedBlitName);

TEST(IndexedBlit, SourceSharingTheDestinationsPixels) {
    // A surface blitted onto itself one column right. Pixels are done left to right, each source
    // pixel read as it stands then, so the first pixel of each row spreads over the row.
    RgbQuad table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = RgbQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    auto surface = MakeSurface(4, 3, 8, table);
    ASSERT_TRUE(surface);
    uint8_t* bits = surface->Bits(); // rows bottom-up, 4 bytes each
    for (int i = 0; i < 12; ++i)
        bits[i] = uint8_t(10 + i);
    ASSERT_TRUE(BitBlt(*surface, 1, 0, 3, 3, surface->Source(), 0, 0));
    const uint8_t expected[3][4] = {{18, 18, 18, 18}, {14, 14, 14, 14}, {10, 10, 10, 10}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(int(bits[size_t(2 - y) * 4 + size_t(x)]), int(expected[y][x])) << x << "," << y;
}

TEST(Pixels, ReadAndWriteInsideThePictureOnly) {
    RgbQuad palette[256] = {};
    palette[9] = RgbQuad{0, 200, 0, 0};
    auto dst = MakeSurface(3, 2, 8, palette);
    EXPECT_EQ(SetPixel(*dst, 2, 1, MakeColorRef(0, 190, 0)), MakeColorRef(0, 200, 0));
    EXPECT_EQ(dst->Bits()[2], 9) << "row 1 from the top is the first row in memory";
    EXPECT_EQ(GetPixel(*dst, 3, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(*dst, 0, -1), CLR_INVALID);
    EXPECT_EQ(SetPixel(*dst, -1, 0, 0), CLR_INVALID);
}

} // namespace
