/*
 * Runs the program's info and frame commands on small GIF files built in memory, and checks exit
 * codes, printed text and the BMP that frame writes. A test writes its bytes into a TempDir of its
 * own before it starts the program, so none depends on another's files. Three tests share the
 * two-frame file, one of them with its last byte cut off; the fourth builds a 16-colour file that
 * must be refused.
 */
#include "../core/documents/gif_test_files.h"
#include "CliTestSupport.h"
#include "platform/io/LittleEndian.h"

#include <gtest/gtest.h>

#include <numeric>

using gif_test::GifBuilder;
using gif_test::ImageBlock;
using gif_test::TableColor;
using testing_support::Cli;
using testing_support::Quote;
using testing_support::ReadFileBytes;
using testing_support::RunCommand;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

// Pixel values count up in row order, so a place gives its value: (2, 1) in a 6-wide image holds 1
// * 6 + 2 = 8. They are bytes and would wrap after 256 pixels; the largest image here has 200.
ImageBlock Counting(int width, int height, int left, int top) {
    ImageBlock image;
    image.left = left;
    image.top = top;
    image.width = width;
    image.height = height;
    image.pixels.resize(size_t(width * height));
    std::iota(image.pixels.begin(), image.pixels.end(), uint8_t(0));
    return image;
}

// A 20 x 10 screen (background 5): a 6 x 4 frame at 3, 2 (flags 9, 150 ms), then a whole-screen
// frame (flags 4, transparent index 2, no delay).
GifBuilder TwoFrames() {
    GifBuilder gif;
    // The low three bits of 0xF7 are 7, which means a global table of 2^(7+1) = 256 colours.
    // Delays count hundredths of a second, so 15 is 150 ms.
    gif.Screen(20, 10, 0xF7, 5).Control(0x09, 15, 6).Image(Counting(6, 4, 3, 2));
    gif.Control(0x04, 0, 2).Image(Counting(20, 10, 0, 0)).Trailer();
    return gif;
}

TEST(GifCli, InfoReportsTheLogicalScreenAndTheFilesSettings) {
    TempDir dir;
    const std::string path = dir.File("two.gif");
    WriteFileBytes(path, TwoFrames().Data());
    const auto r = RunCommand(Cli("info " + Quote(path)));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The interval matches the first frame's control, while transparent and gif-flags match the
    // second's. Index 2 is expected although flags 4 leave the transparency bit clear.
    EXPECT_EQ(r.out, "kind: gif\n"
                     "frames: 2\n"
                     "width: 20\n"
                     "height: 10\n"
                     "depth: 8\n"
                     "interval: 150\n"
                     "save-interval: 150\n"
                     "transparent: 2\n"
                     "background: 5\n"
                     "gif-flags: 4\n");
}

TEST(GifCli, FramePrintsThePlacementAndWritesTheFrameAsItStands) {
    TempDir dir;
    const std::string path = dir.File("two.gif");
    WriteFileBytes(path, TwoFrames().Data());
    const std::string out = dir.File("frame.bmp");
    const auto r = RunCommand(Cli("frame " + Quote(path) + " 1 " + Quote(out)));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "left: 3\ntop: 2\nflags: 9\n");

    // The frame's own size, 8 bits, the global colours, rows bottom-up padded to 8 bytes.
    const std::vector<uint8_t> bmp = ReadFileBytes(out);
    // Stops on a short file, because the checks below index into it: 54 header bytes, 256 * 4 of
    // table, 4 rows of 8.
    ASSERT_GE(bmp.size(), 54u + 1024u + 32u);
    EXPECT_EQ(GetLE32(&bmp[18]), 6u);
    EXPECT_EQ(GetLE32(&bmp[22]), 4u);
    EXPECT_EQ(GetLE16(&bmp[28]), 8u);
    for (int i : {0, 1, 23, 255}) {
        const RgbQuad q = TableColor(i);
        EXPECT_EQ(bmp[54 + 4 * size_t(i)], q.rgbBlue);
        EXPECT_EQ(bmp[54 + 4 * size_t(i) + 2], q.rgbRed);
    }
    const size_t bits = GetLE32(&bmp[10]);
    // Picture row 0 is stored last, so pixel (2, 1) lies at bits + 2 * 8 + 2 and must be 8.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(bmp[bits + size_t(3 - y) * 8 + size_t(x)], y * 6 + x) << x << "," << y;

    // Written over frame 1's file, so a width of 20 also shows that the old picture was replaced.
    const auto second = RunCommand(Cli("frame " + Quote(path) + " 2 " + Quote(out)));
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.out, "left: 0\ntop: 0\nflags: 4\n");
    EXPECT_EQ(GetLE32(&ReadFileBytes(out)[18]), 20u);
}

TEST(GifCli, TruncatedFileOpensOnYesAndNotOnNo) {
    TempDir dir;
    const std::string path = dir.File("cut.gif");
    const std::vector<uint8_t> whole = TwoFrames().Data();
    WriteFileBytes(path, std::vector<uint8_t>(whole.begin(), whole.end() - 1)); // no trailer
    const std::string question = "ファイルが壊れている可能性があります。処理を続けますか？";

    const auto no = RunCommand(Cli("info " + Quote(path) + " --no"));
    EXPECT_EQ(no.exitCode, 1);
    EXPECT_NE(no.err.find(question), std::string::npos) << no.err;
    EXPECT_EQ(no.out, "");

    // With no option the command goes on as with --yes, and the question is still printed.
    for (const std::string& answer : {std::string(""), std::string(" --yes")}) {
        const auto yes = RunCommand(Cli("info " + Quote(path) + answer));
        EXPECT_EQ(yes.exitCode, 0) << yes.err;
        EXPECT_NE(yes.err.find(question), std::string::npos) << yes.err;
        EXPECT_NE(yes.out.find("frames: 2\n"), std::string::npos) << yes.out;
    }

    const std::string out = dir.File("f.bmp");
    EXPECT_EQ(RunCommand(Cli("frame " + Quote(path) + " 2 " + Quote(out) + " --no")).exitCode, 1);
    const auto frame = RunCommand(Cli("frame --yes " + Quote(path) + " 2 " + Quote(out)));
    EXPECT_EQ(frame.exitCode, 0) << frame.err;
    EXPECT_EQ(frame.out, "left: 0\ntop: 0\nflags: 4\n");
}

TEST(GifCli, SixteenColourFileIsRefusedWithItsMessage) {
    TempDir dir;
    const std::string path = dir.File("sixteen.gif");
    GifBuilder gif;
    // The low bits of 0xF3 are 3, so the table has 2^(3+1) = 16 colours; pixel values 0 to 15 fit
    // it.
    gif.Screen(4, 4, 0xF3).Image(Counting(4, 4, 0, 0)).Trailer();
    WriteFileBytes(path, gif.Data());
    const auto r = RunCommand(Cli("info " + Quote(path)));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("256色以外のGIFファイルはサポートされていません。"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

} // namespace
