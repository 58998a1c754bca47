// The --any-palette flag: GIFs with small global tables, and GIFs of more than 1024 frames opened
// and saved whole; without it the refusal gets a hint and the shortened open a warning.

#include "../core/documents/gif_test_files.h"
#include "CliTestSupport.h"
#include "GiflibFiles.h"
#include "documents/GifDoc.h"

#include <gtest/gtest.h>

using gif_test::GifBuilder;
using gif_test::ImageBlock;
using testing_support::Cli;
using testing_support::Quote;
using testing_support::RunCommand;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

// The search resumes after the whole match, so overlapping matches are not counted twice: "aa" in
// "aaa" gives 1. The part must not be empty, or the search would stay at one place and never end.
size_t Occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// 1500 one-pixel frames, each its own index, 40 ms apart.
std::string WriteLongGif(const TempDir& dir) {
    GifBuilder gif;
    gif.Screen(3, 2);
    for (int i = 0; i < 1500; ++i) {
        ImageBlock image;
        // The frames walk the 3 x 2 screen row by row and start again after six: frame 4 lands at
        // left 1, top 1, and frame 6 is back at 0, 0.
        image.left = i % 3;
        image.top = (i / 3) % 2;
        image.width = image.height = 1;
        // The index wraps at 256, so frame 300 uses index 44. Neighbouring frames still differ in
        // index.
        image.pixels = {uint8_t(i)};
        gif.Control(0x04, 4).Image(image);
    }
    gif.Trailer();
    const std::string path = dir.File("long.gif");
    WriteFileBytes(path, gif.Data());
    return path;
}

TEST(AnyPaletteCli, LongGifOpensWholeWithTheFlagElseItsFirst1024FramesWithOneWarning) {
    TempDir dir;
    const std::string in = WriteLongGif(dir);

    const auto shortened = RunCommand(Cli("info " + Quote(in)));
    ASSERT_EQ(shortened.exitCode, 0) << shortened.err;
    // The line end is part of the match, so a longer number that starts with 1024 does not pass.
    EXPECT_NE(shortened.out.find("frames: 1024\n"), std::string::npos) << shortened.out;
    EXPECT_EQ(Occurrences(shortened.err, kGifFirstFramesMessage), 1u) << shortened.err;

    const auto whole = RunCommand(Cli("info " + Quote(in) + " --any-palette"));
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    EXPECT_NE(whole.out.find("frames: 1500\n"), std::string::npos) << whole.out;
    EXPECT_EQ(whole.err, "");

    // Saved again, every frame is kept, each as it was.
    const std::string out = dir.File("again.gif");
    const auto saved = RunCommand(Cli("save " + Quote(in) + " " + Quote(out) + " --any-palette"));
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    const auto oracle = testing_support::ReadWithGiflib(out);
    ASSERT_TRUE(oracle.ok) << oracle.error;
    ASSERT_EQ(oracle.frames.size(), 1500u);
    const auto source = testing_support::ReadWithGiflib(in);
    ASSERT_TRUE(source.ok) << source.error;
    // Mismatches are counted and checked once after the loop, so a bad save gives one failure
    // instead of up to 1500.
    int differing = 0;
    for (size_t i = 0; i < oracle.frames.size(); ++i) {
        const auto& a = source.frames[i];
        const auto& b = oracle.frames[i];
        // Each source frame is a single pixel, so its first index gives the whole expected colour.
        const RgbQuad want = source.globalColors[a.pixels[0]];
        const std::vector<RgbQuad>& colors = b.localTable ? b.colors : oracle.globalColors;
        // The written frame covers the screen: its pixel at the source frame's place has the colour.
        const size_t at = size_t(a.top - b.top) * size_t(b.width) + size_t(a.left - b.left);
        // The order of the tests matters: a source pixel left of or above the written frame makes
        // the offset meaningless, and an offset past the end must be caught before it indexes the
        // pixels. With a written frame 3 wide at 0, 0, a source pixel at left 1, top 1 is offset 1
        // * 3 + 1 = 4.
        if (a.left < b.left || a.top < b.top || at >= b.pixels.size() || !(colors[b.pixels[at]] == want))
            ++differing;
    }
    EXPECT_EQ(differing, 0);

    const std::string cut = dir.File("cut.gif");
    // Without the flag the save still succeeds, with the warning as the only sign that frames 1025
    // to 1500 were dropped.
    const auto savedCut = RunCommand(Cli("save " + Quote(in) + " " + Quote(cut)));
    ASSERT_EQ(savedCut.exitCode, 0) << savedCut.err;
    EXPECT_EQ(Occurrences(savedCut.err, kGifFirstFramesMessage), 1u) << savedCut.err;
    EXPECT_EQ(testing_support::ReadWithGiflib(cut).frames.size(), 1024u);
}

TEST(AnyPaletteCli, SmallTableIsRefusedWithAHintNamingTheFlagAndOpensWithIt) {
    TempDir dir;
    const std::string in = dir.File("red.gif");
    // This needs ImageMagick's convert on the path; the one-colour image gives a GIF with a small
    // colour table.
    const auto made = RunCommand("convert -size 7x5 xc:red " + Quote(in));
    ASSERT_EQ(made.exitCode, 0) << made.err;

    for (const char* command : {"info ", "frame "}) {
        // The frame command also takes a frame number and an output file, while info takes just
        // the input.
        const std::string args =
            std::string(command) + Quote(in) + (command[0] == 'f' ? " 1 " + Quote(dir.File("o.bmp")) : "");
        const auto refused = RunCommand(Cli(args));
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_EQ(Occurrences(refused.err, kGifTableSizeMessage), 1u) << refused.err;
        EXPECT_EQ(Occurrences(refused.err, "--any-palette"), 1u) << refused.err;
        const auto opened = RunCommand(Cli(args + " --any-palette"));
        EXPECT_EQ(opened.exitCode, 0) << opened.err;
        // The hint belongs to the refusal alone, so it must be gone once the flag is given.
        EXPECT_EQ(opened.err.find("--any-palette"), std::string::npos) << opened.err;
    }
    const auto info = RunCommand(Cli("info " + Quote(in) + " --any-palette"));
    EXPECT_NE(info.out.find("frames: 1\nwidth: 7\nheight: 5\n"), std::string::npos) << info.out;
}

} // namespace
