/*
 * Paints small shapes into bitmaps in memory and follows them through the contour steps:
 * TraceContour fills the point list, SimplifyContour reduces it to vertices in the same tables,
 * and WriteContourFile stores those. The order is fixed, since each step reads what the one before
 * left in ContourTables. Failures are reported as a ContourFailure value, which the tests provoke
 * with empty, tiny, huge and very jagged shapes.
 */
#include "output/Contour.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

using testing_support::ReadFileBytes;
using testing_support::TempDir;

namespace {

using Points = std::vector<std::pair<int32_t, int32_t>>;

// A picture in memory of any depth, white (or index 0) until painted.
struct Picture {
    BitmapInfo256 info;
    std::vector<uint8_t> bits;

    Picture(int width, int height, int depth = 8) {
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = height;
        info.bmiHeader.biBitCount = uint16_t(depth);
        // Has to come before the buffer is allocated, because biSizeImage supplies its length.
        EXPECT_TRUE(ComputeSizeImage(info.bmiHeader));
        bits.assign(info.bmiHeader.biSizeImage, depth == 8 ? 0 : 0xFF);
        info.bmiColors[0] = RgbQuad{255, 255, 255, 0};
        info.bmiColors[1] = RgbQuad{0, 0, 0, 0};
        info.bmiColors[2] = RgbQuad{255, 255, 255, 9}; // white again, another reserved byte
    }
    // Rows are stored bottom-up and padded, while y counts from the top. In a 10 x 10 picture at 8
    // bits the stride is 12, so (3, 3) lies at (10 - 1 - 3) * 12 + 3 = 75.
    uint8_t* At(int x, int y) {
        const int depth = info.bmiHeader.biBitCount;
        const size_t stride = size_t(DibRowBytes(info.bmiHeader.biWidth, depth));
        return bits.data() + size_t(info.bmiHeader.biHeight - 1 - y) * stride + size_t(x) * size_t(depth / 8);
    }
    // Index 1 (black) at 8 bits, zero bytes at the other depths.
    void Fill(int x0, int y0, int x1, int y1) {
        // Both corners are included: 3, 3 to 4, 4 paints four pixels.
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                std::fill_n(At(x, y), std::max(1, info.bmiHeader.biBitCount / 8),
                            info.bmiHeader.biBitCount == 8 ? 1 : 0);
    }
};

Points TracedPoints(const ContourTables& t) {
    Points p;
    // nLastPoint is the index of the last point, not a count, hence the inclusive loop.
    for (int32_t i = 0; i <= t.nLastPoint; ++i)
        p.emplace_back(t.points[i][0], t.points[i][1]);
    return p;
}

Points Vertices(const ContourTables& t) {
    Points p;
    // A chain of n segments has n + 1 vertices, and the last one repeats the first to close the
    // outline.
    for (int32_t i = 0; i <= t.nSegments; ++i)
        p.emplace_back(t.segments[i][0], t.segments[i][1]);
    return p;
}

std::unique_ptr<ContourTables> Traced(Picture& picture, ContourFailure expected = ContourFailure::None) {
    auto tables = std::make_unique<ContourTables>();
    // Starts as None and is compared even on success, so a successful trace must not report a
    // failure.
    ContourFailure failure = ContourFailure::None;
    const bool ok = TraceContour(picture.info, picture.bits.data(), *tables, failure);
    EXPECT_EQ(ok, expected == ContourFailure::None);
    EXPECT_EQ(failure, expected);
    return tables;
}

TEST(Contour, SquareTracesSimplifiesAndWritesItsFortyFourBytes) {
    Picture picture(10, 10);
    picture.Fill(3, 3, 4, 4);
    auto t = Traced(picture);
    // The outline goes down the left side first and runs one past the shape on the right and
    // bottom, so pixels 3 to 4 reach coordinate 5. Simplifying drops (4, 3), which lies on the
    // straight line from (5, 3) to (3, 3).
    EXPECT_EQ(TracedPoints(*t), (Points{{3, 3}, {3, 4}, {4, 5}, {5, 4}, {5, 3}, {4, 3}, {3, 3}}));
    ContourFailure failure;
    ASSERT_TRUE(SimplifyContour(*t, failure));
    EXPECT_EQ(t->nSegments, 5);
    EXPECT_EQ(Vertices(*t), (Points{{3, 3}, {3, 4}, {4, 5}, {5, 4}, {5, 3}, {3, 3}}));

    TempDir dir;
    ASSERT_TRUE(WriteContourFile(dir.File("square.dat"), *t));
    // The segment count comes first, then one coordinate pair per segment as 32-bit little-endian
    // numbers: 4 + 5 * 8 = 44 bytes. The closing vertex is not written.
    const std::vector<uint8_t> expected = {5, 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 4, 0,
                                           0, 0, 5, 0, 0, 0, 5, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 3, 0, 0, 0};
    EXPECT_EQ(ReadFileBytes(dir.File("square.dat")), expected);
}

TEST(Contour, RectangleAndLineGiveTheirOutlines) {
    {
        Picture picture(10, 8);
        picture.Fill(2, 2, 5, 4);
        auto t = Traced(picture);
        ContourFailure failure;
        ASSERT_TRUE(SimplifyContour(*t, failure));
        EXPECT_EQ(t->nSegments, 6);
        EXPECT_EQ(Vertices(*t), (Points{{2, 2}, {2, 4}, {3, 5}, {5, 5}, {6, 4}, {6, 2}, {2, 2}}));
    }
    {
        Picture picture(10, 12);
        picture.Fill(4, 2, 4, 8);
        auto t = Traced(picture);
        Points expected;
        for (int y = 2; y <= 8; ++y)
            expected.emplace_back(4, y);
        for (int y = 7; y >= 2; --y)
            expected.emplace_back(5, y);
        const Points traced = TracedPoints(*t);
        ASSERT_GE(traced.size(), expected.size());
        // Only the first 13 points are fixed, seven down column 4 and six back up column 5.
        // Further points are allowed as long as they avoid (4, 9).
        EXPECT_EQ(Points(traced.begin(), traced.begin() + long(expected.size())), expected);
        for (const auto& p : traced)
            EXPECT_NE(p, std::make_pair(4, 9)); // the pixel below the line is not on the outline
    }
}

TEST(Contour, ColoursCompareByWhatTheDepthHolds) {
    {
        // Index 2 has the background's colour: only index 1 is a shape.
        Picture picture(10, 10);
        picture.Fill(3, 3, 4, 4);
        *picture.At(1, 1) = 2;
        *picture.At(7, 7) = 2;
        auto t = Traced(picture);
        // The index 2 pixel at (1, 1) lies above and to the left of the square, so treating it as
        // a shape would be expected to move the starting point away from (3, 3).
        EXPECT_EQ(t->points[0][0], 3);
        EXPECT_EQ(t->points[0][1], 3);
    }
    for (int depth : {16, 24, 32}) {
        Picture picture(10, 10, depth);
        picture.Fill(3, 3, 4, 4);
        if (depth == 16)
            *(picture.At(1, 1) + 1) = 0x7F; // only the unused top bit differs
        if (depth == 32)
            *(picture.At(1, 1) + 3) = 0x00; // only the unused fourth byte differs
        auto t = Traced(picture);
        EXPECT_EQ(TracedPoints(*t), (Points{{3, 3}, {3, 4}, {4, 5}, {5, 4}, {5, 3}, {4, 3}, {3, 3}}))
            << depth;
    }
    {
        Picture picture(16, 10, 4); // every pixel reads the same below 8 bits
        // Rows are 8 bytes long here, so this changes two and a half rows at the bottom, and still
        // no shape may be found.
        std::fill(picture.bits.begin(), picture.bits.begin() + 20, 0x12);
        Traced(picture, ContourFailure::NoShape);
    }
}

TEST(Contour, PicturesWithoutAnOutlineEndCleanly) {
    {
        Picture picture(6, 6);
        Traced(picture, ContourFailure::NoShape);
    }
    {
        Picture picture(6, 6);
        picture.Fill(2, 2, 2, 2); // a lone pixel
        Traced(picture, ContourFailure::NoShape);
    }
    {
        Picture picture(6, 6);
        picture.Fill(5, 0, 5, 5); // only in the last column, which the search leaves out
        Traced(picture, ContourFailure::NoShape);
    }
    {
        Picture picture(2100, 2100); // an outline of more than 8192 points
        // The square is 2098 pixels wide and high, so its outline has about 4 * 2098 = 8392
        // points.
        picture.Fill(1, 1, 2098, 2098);
        Traced(picture, ContourFailure::TooManyPoints);
    }
    {
        // A comb whose teeth need more than 512 vertices.
        Picture picture(1200, 20);
        picture.Fill(2, 10, 1190, 12);
        // This makes 297 teeth, and at two or more corners each they need at least 594 vertices.
        // The traced outline still stays within the point limit, so the failure comes from
        // simplifying and not from tracing.
        for (int x = 2; x < 1190; x += 4)
            picture.Fill(x, 3, x + 1, 9);
        auto t = Traced(picture);
        ContourFailure failure;
        EXPECT_FALSE(SimplifyContour(*t, failure));
        EXPECT_EQ(failure, ContourFailure::TooManySegments);
    }
}

TEST(Contour, ShapeTouchingTheEdgesIsClosedAsIfOutsideWereBackground) {
    Picture picture(8, 6);
    // The shape covers the full height and reaches the last column, so tracing has to look at
    // neighbours outside the picture on three sides.
    picture.Fill(3, 0, 7, 5);
    *picture.At(7, 5) = 0;
    auto t = Traced(picture);
    const Points traced = TracedPoints(*t);
    EXPECT_EQ(traced.front(), std::make_pair(3, 0));
    EXPECT_EQ(traced.back(), std::make_pair(3, 0));
    // Column 7 is the last one, so an x of 8 shows that the outline passes outside the right edge
    // instead of stopping at it.
    bool beyondRight = false;
    for (const auto& p : traced)
        beyondRight = beyondRight || p.first == 8;
    EXPECT_TRUE(beyondRight);
    ContourFailure failure;
    EXPECT_TRUE(SimplifyContour(*t, failure));
    EXPECT_EQ(Vertices(*t).back(), std::make_pair(3, 0));
}

TEST(Contour, ProposedFileNames) {
    // The extension .bmp gives way to .dat, while .jpeg is kept and .dat is added after it. When
    // the first argument is false, the path plays no part and the bare name comes back without an
    // extension.
    EXPECT_EQ(ProposeContourFileName(true, "/data/pic.bmp", "pic"), "/data/pic.dat");
    EXPECT_EQ(ProposeContourFileName(true, "/data/pic.jpeg", "pic"), "/data/pic.jpeg.dat");
    EXPECT_EQ(ProposeContourFileName(true, "/data/pic", "pic"), "/data/pic.dat");
    EXPECT_EQ(ProposeContourFileName(false, "/data/walk.gif", "walk"), "walk");
}

} // namespace
