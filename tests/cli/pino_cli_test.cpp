/*
 * Checks how the command-line program reads picture scripts: the facts it prints, the picture it
 * writes for a position, and its refusal of a bad command. ScriptFolder first writes two 8-bit
 * pictures, then puts the script text beside them, where its relative picture names are looked up.
 * Written pictures are compared as decoded RGB, so differences in the BMP headers do not matter.
 */
#include "output/BmpOutput.h"

#include "CliTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using testing_support::Cli;
using testing_support::Quote;
using testing_support::RunCommand;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

void WriteBmp(const std::string& path, int width, int height, const std::function<uint8_t(int, int)>& index) {
    BitmapInfo256 info;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    ASSERT_TRUE(ComputeSizeImage(info.bmiHeader));
    // The second component equals the index, so no two entries share a colour and decoded pixels
    // reveal the index, even though i * 5 wraps at 256.
    for (int i = 0; i < 256; ++i)
        info.bmiColors[i] = RgbQuad{uint8_t(i * 5), uint8_t(i), uint8_t(255 - i), 0};
    const size_t stride = size_t(DibRowBytes(width, 8));
    std::vector<uint8_t> bits(stride * size_t(height), 0);
    // DIB rows are stored bottom up, so y = 0 goes to the last row. Width 6 takes 8 bytes a row,
    // and the padding stays zero.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bits[size_t(height - 1 - y) * stride + size_t(x)] = index(x, y);
    ASSERT_TRUE(WritePictureAsBmp(path, info, bits.data()));
}

std::string DecodedByImageMagick(const std::string& path) {
    const auto r = RunCommand("convert " + Quote(path) + " -alpha off -depth 8 rgb:-");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

struct ScriptFolder {
    TempDir dir;
    ScriptFolder() {
        WriteBmp(dir.File("a.bmp"), 6, 4, [](int x, int y) { return uint8_t(x + 6 * y); });
        // Upper case on disk, while the scripts say b.bmp: the lookup must ignore case even on a
        // case-sensitive file system.
        WriteBmp(dir.File("B.BMP"), 6, 4, [](int x, int y) { return uint8_t(200 - x * y); });
    }
    // Each call overwrites the same walk.txt, so one folder holds one script at a time.
    std::string Script(const std::string& text) {
        const std::string path = dir.File("walk.txt");
        WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
        return path;
    }
};

TEST(PinoCli, InfoGivesFramesLoopFrameAndPictureSize) {
    ScriptFolder f;
    const auto r = RunCommand(Cli("info " + Quote(f.Script("10 START a.bmp 100\r\n20 SHOW b.bmp 200\r\n"
                                                           "30 GOTO 20\r\n"))));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // GOTO 20 leads to the second picture line, and loop-frame gives it counted from 0.
    EXPECT_EQ(r.out, "kind: script\nframes: 2\nwidth: 6\nheight: 4\ndepth: 8\ninterval: 100\n"
                     "save-interval: 100\ntransparent: 0\nbackground: 0\ngif-flags: 0\nloop-frame: 1\n");
}

TEST(PinoCli, FrameWritesThePictureTheRunShowsThere) {
    ScriptFolder f;
    const std::string script = f.Script("10 START a.bmp 100\n20 REM here\n30 SHOW b.bmp 200\n40 GOTO 20\n");
    // REM takes a position of its own and keeps the picture before it: START is 1, REM 2, SHOW 3.
    // GOTO takes none, so position 4 is refused.
    const struct {
        int frame;
        const char* source;
    } cases[] = {{1, "a.bmp"}, {2, "a.bmp"}, {3, "B.BMP"}};
    for (const auto& c : cases) {
        const std::string out = f.dir.File("out" + std::to_string(c.frame) + ".bmp");
        const auto r =
            RunCommand(Cli("frame " + Quote(script) + " " + std::to_string(c.frame) + " " + Quote(out)));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(DecodedByImageMagick(out), DecodedByImageMagick(f.dir.File(c.source))) << c.frame;
    }
    const auto r = RunCommand(Cli("frame " + Quote(script) + " 4 " + Quote(f.dir.File("x.bmp"))));
    EXPECT_EQ(r.exitCode, 1);
}

TEST(PinoCli, BadScriptIsRefusedWithTheMessage) {
    ScriptFolder f;
    const auto r = RunCommand(Cli("info " + Quote(f.Script("10 START a.bmp 100\n20 WAIT 5\n"))));
    EXPECT_EQ(r.exitCode, 1);
    // The message names the number written in the script, 20, not the position of the line in the
    // file.
    EXPECT_NE(r.err.find("コマンドエラー Line = 20 Command = WAIT"), std::string::npos) << r.err;
}

} // namespace
