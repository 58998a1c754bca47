/*
 * Runs the contour command on small pictures it draws itself and compares the written file with
 * expected bytes. Each test draws its BMP files into a temporary folder, runs the command there,
 * and looks at the exit code before the output. The expected file is a list of 32-bit numbers: a
 * point count, then an x and a y for each point.
 */
#include "output/BmpOutput.h"

#include "CliTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

using testing_support::Cli;
using testing_support::Quote;
using testing_support::ReadFileBytes;
using testing_support::RunCommand;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

// A white 8-bit picture with a black block from (x0, y0) to (x1, y1).
void WriteBlockBmp(const std::string& path, int x0, int y0, int x1, int y1) {
    // The assertions here end only this helper, so a test goes on after a failed one.
    const int width = 10;
    const int height = 10;
    BitmapInfo256 info;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    ASSERT_TRUE(ComputeSizeImage(info.bmiHeader));
    info.bmiColors[0] = RgbQuad{255, 255, 255, 0};
    const size_t stride = size_t(DibRowBytes(width, 8));
    std::vector<uint8_t> bits(stride * height, 0);
    // Rows are stored bottom up: with height 10, y = 3 goes to row 6. The stride, not the width,
    // steps between rows because they are padded to four bytes, 10 pixels taking 12.
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            bits[size_t(height - 1 - y) * stride + size_t(x)] = 1;
    ASSERT_TRUE(WritePictureAsBmp(path, info, bits.data()));
}

std::vector<uint8_t> LE32s(const std::vector<int32_t>& values) {
    std::vector<uint8_t> bytes;
    for (int32_t v : values)
        for (int k = 0; k < 4; ++k)
            bytes.push_back(uint8_t(uint32_t(v) >> (8 * k)));
    return bytes;
}

TEST(ContourCli, WritesTheOutlineOfTheCurrentPicture) {
    TempDir dir;
    WriteBlockBmp(dir.File("square.bmp"), 3, 3, 4, 4);
    WriteBlockBmp(dir.File("rect.bmp"), 2, 2, 5, 4);
    auto r = RunCommand(Cli("contour " + Quote(dir.File("square.bmp")) + " " + Quote(dir.File("s.dat"))));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Five points: (3,3), (3,4), (4,5), (5,4), (5,3).
    EXPECT_EQ(ReadFileBytes(dir.File("s.dat")), LE32s({5, 3, 3, 3, 4, 4, 5, 5, 4, 5, 3}));

    // A script positioned on its second frame traces that frame's picture.
    const std::string script = "10 START square.bmp 100\n20 SHOW rect.bmp 100\n30 GOTO 20\n";
    WriteFileBytes(dir.File("s.txt"), std::vector<uint8_t>(script.begin(), script.end()));
    r = RunCommand(
        Cli("contour " + Quote(dir.File("s.txt")) + " " + Quote(dir.File("r.dat")) + " --current 2"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(dir.File("r.dat")), LE32s({6, 2, 2, 2, 4, 3, 5, 5, 5, 6, 4, 6, 2}));
}

TEST(ContourCli, PictureWithoutAShapeWritesNothingAndSaysWhy) {
    TempDir dir;
    WriteBlockBmp(dir.File("dot.bmp"), 5, 5, 5, 5);
    const auto r = RunCommand(Cli("contour " + Quote(dir.File("dot.bmp")) + " " + Quote(dir.File("d.dat"))));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("no shape"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("d.dat")));
    // Leaving out the output name gives 2, apart from the 1 of a picture that cannot be traced.
    EXPECT_EQ(RunCommand(Cli("contour " + Quote(dir.File("dot.bmp")))).exitCode, 2);
}

} // namespace
