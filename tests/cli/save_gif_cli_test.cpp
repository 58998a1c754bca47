// Animated GIFs written by tarvo-cli save, read back by giflib, ImageMagick and the ffmpeg command:
// every frame must be the picture intended (the source scaled, mapped to the palette, adjusted,
// inverted, glassed), with the delays and the loop count asked for.

#include "save_cli_support.h"

#include <gtest/gtest.h>

using namespace save_test;
using testing_support::ReadWithGiflib;
using testing_support::TempDir;

namespace {

// Which colours the expected picture is built from. Own takes the table of the source GIF's first
// frame, Standard and Mono take the fixed palettes from the test helpers, and Written takes the
// table found in the saved file itself. With Written a case checks how pixels were mapped to the
// palette, not which colours were chosen.
enum class PaletteKind { Own, Standard, Mono, Written };

// One row of the table below. The options go to the command line verbatim, and the fields after
// them state by hand what those options must produce, so a change to the options has to be matched
// in the size, look, delay and loop fields.
struct GifCase {
    const char* name;
    bool bmpSource;
    int width, height, frames;
    std::string options;
    int outWidth, outHeight; // 0: from the zoom below
    int zoom;
    PaletteKind palette;
    Look look;
    // In hundredths of a second, the unit GIF stores, while --interval takes thousandths: 230
    // becomes 23 and 105 becomes 10, the remainder being dropped.
    int delay;
    // As stored in the file: 0 repeats for ever, and --once is expected to give 1.
    int loop;
};

// googletest finds this through the argument's namespace and prints the case by name in failure
// messages instead of dumping its bytes.
void PrintTo(const GifCase& c, std::ostream* os) {
    *os << c.name;
}

class GifSave : public ::testing::TestWithParam<GifCase> {
protected:
    TempDir dir;
};

// Makes a source with ffmpeg, saves it through the command line, then checks the result twice:
// frame by frame against a picture computed here from the source, and screen by screen against two
// other decoders. The first check finds wrong pixels or places, the second a file that other
// programs would read differently.
TEST_P(GifSave, DecodesToTheIntendedFrames) {
    const GifCase& c = GetParam();
    const std::string in = dir.File(c.bmpSource ? "in.bmp" : "in.gif");
    const std::string out = dir.File("out.gif");
    if (c.bmpSource) {
        // The second test source has more colours but only even sizes.
        const std::string lavfi = c.width % 2 == 0 && c.height % 2 == 0 ? "testsrc2" : "testsrc";
        // The 24-bit pixel format gives the BMP no colour table of its own, so the save has to map
        // it to a palette.
        const auto made =
            RunCommand("ffmpeg -v error -y -f lavfi -i " + lavfi + "=size=" + std::to_string(c.width) + "x" +
                       std::to_string(c.height) + " -frames:v 1 -pix_fmt bgr24 " + Quote(in));
        ASSERT_EQ(made.exitCode, 0) << made.err;
    } else {
        MakeGifWithFfmpeg(in, c.width, c.height, c.frames);
    }
    // Transparency is turned off so that every pixel is drawn in its palette colour and the frames
    // can be compared as plain pictures.
    const auto saved =
        RunCommand(Cli("save " + Quote(in) + " " + Quote(out) + " --no-transparent " + c.options));
    ASSERT_EQ(saved.exitCode, 0) << saved.err;

    // Integer arithmetic with a floor of one pixel, so that no zoom can give an empty picture. For
    // 64 x 48 at 75 % the width is 4800 / 100 = 48 and the height 3600 / 100 = 36.
    const int outWidth = c.outWidth ? c.outWidth : std::max(1, c.zoom * c.width / 100);
    const int outHeight = c.outHeight ? c.outHeight : std::max(1, c.zoom * c.height / 100);
    const auto gif = ReadWithGiflib(out);
    ASSERT_TRUE(gif.ok) << gif.error;
    EXPECT_EQ(gif.screenWidth, outWidth);
    EXPECT_EQ(gif.screenHeight, outHeight);
    EXPECT_EQ(gif.loopCount, c.loop);
    // The table has all 256 entries even for the mono palette. This and the frame count below are
    // asserted, because later steps index by them.
    ASSERT_EQ(gif.globalColors.size(), 256u);
    ASSERT_EQ(int(gif.frames.size()), c.frames);

    // The source frames as giflib (GIF) or ImageMagick (BMP) decode them.
    std::vector<testing_support::GiflibFrame> sources;
    std::vector<RgbQuad> palette;
    if (c.bmpSource) {
        const Rgb picture = DecodedByImageMagick(in, c.width, c.height);
        testing_support::GiflibFrame frame;
        frame.width = c.width;
        frame.height = c.height;
        sources.push_back(frame);
        // A BMP has no table to inherit, so its default is the standard palette. Written is
        // settled last, since it needs the file that was just read back.
        palette = c.palette == PaletteKind::Mono ? MonoPalette() : StandardPalette();
        if (c.palette == PaletteKind::Written)
            palette = gif.globalColors;
        for (const auto& f : gif.frames) {
            std::string first;
            EXPECT_EQ(
                Mismatches(RgbOfFrame(f), Expected(picture, outWidth, outHeight, palette, c.look), first), 0)
                << first;
        }
    } else {
        const auto source = ReadWithGiflib(in);
        ASSERT_TRUE(source.ok) << source.error;
        ASSERT_EQ(int(source.frames.size()), c.frames);
        // Every frame is mapped through the first frame's table, which holds only while the source
        // frames share one set of colours.
        palette = c.palette == PaletteKind::Standard ? StandardPalette()
                  : c.palette == PaletteKind::Mono   ? MonoPalette()
                                                     : source.frames[0].colors;
        for (size_t f = 0; f < source.frames.size(); ++f) {
            const auto& from = source.frames[f];
            const auto& to = gif.frames[f];
            // Multiplying before dividing keeps the fraction until the end: a frame at left 5 on a
            // 64 wide screen saved 48 wide lands at 240 / 64 = 3, where dividing first would give
            // 0.
            EXPECT_EQ(to.left, from.left * outWidth / source.screenWidth) << f;
            EXPECT_EQ(to.top, from.top * outHeight / source.screenHeight) << f;
            // A frame one pixel wide halved would come to 0, so the size is held at 1 as for the
            // whole screen.
            const int w = std::max(1, from.width * outWidth / source.screenWidth);
            const int h = std::max(1, from.height * outHeight / source.screenHeight);
            std::string first;
            EXPECT_EQ(Mismatches(RgbOfFrame(to), Expected(RgbOfFrame(from), w, h, palette, c.look), first), 0)
                << "frame " << f << ": " << first;
        }
    }
    // One palette serves all the frames here, so none may carry a table of its own. The append
    // test below shows the case where they do.
    for (size_t f = 0; f < gif.frames.size(); ++f) {
        EXPECT_EQ(gif.frames[f].delay, c.delay) << f;
        EXPECT_EQ(gif.frames[f].controlPacked & 1, 0) << "no transparent colour";
        EXPECT_FALSE(gif.frames[f].localTable);
    }

    // ImageMagick and the ffmpeg command show the same screens, delays and loop count.
    const auto screens = Composite(gif);
    const auto byMagick = ScreensByImageMagick(out, outWidth, outHeight);
    const auto byFfmpeg = ScreensByFfmpeg(out, outWidth, outHeight);
    // The counts must agree before the loop indexes all three lists with the same number.
    ASSERT_EQ(byMagick.size(), screens.size());
    ASSERT_EQ(byFfmpeg.size(), screens.size());
    for (size_t f = 0; f < screens.size(); ++f) {
        std::string first;
        EXPECT_EQ(Mismatches(byMagick[f], screens[f], first), 0)
            << "ImageMagick, screen " << f << ": " << first;
        EXPECT_EQ(Mismatches(byFfmpeg[f], screens[f], first), 0) << "ffmpeg, screen " << f << ": " << first;
    }
    // Comparing whole lists checks the number of delays together with their values.
    EXPECT_EQ(DelaysByImageMagick(out), std::vector<int>(screens.size(), c.delay));
    EXPECT_EQ(DelaysByFfprobe(out), std::vector<int>(screens.size(), c.delay));
    // An endless loop is reported as 0, while the stored 1 of --once is reported as 2.
    EXPECT_EQ(IterationsByImageMagick(out), c.loop == 0 ? 0 : c.loop + 1)
        << "ImageMagick counts the first play";
}

// Each look holds the three --adjust amounts, then whether the picture is inverted, then whether
// it is glassed. It must say the same as the options of the rows that use it.
const Look kPlain{};
const Look kInverted{{0, 0, 0}, true, false};
const Look kGlass{{0, 0, 0}, false, true};
const Look kBoth{{0, 0, 0}, true, true};
const Look kAdjusted{{90, -40, 255}, false, false};
const Look kAdjustedInverted{{-255, 30, 0}, true, false};

// The sizes run from a single pixel to 1280 x 720 and include odd ones. Rows with --size give the
// output size outright and leave the zoom at 0. The GIF row with optimal:7 still expects the
// source's own colours. The names become test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, GifSave,
    ::testing::Values(
        GifCase{"gif_1x1", false, 1, 1, 2, "", 0, 0, 100, PaletteKind::Own, kPlain, 10, 0},
        GifCase{"gif_2x3_zoom200", false, 2, 3, 3, "--zoom 200", 0, 0, 200, PaletteKind::Own, kPlain, 10, 0},
        GifCase{"gif_17x9_glass", false, 17, 9, 4, "--glass", 0, 0, 100, PaletteKind::Own, kGlass, 10, 0},
        GifCase{"gif_64x48_zoom50_once", false, 64, 48, 5, "--zoom 50 --once --interval 230", 0, 0, 50,
                PaletteKind::Own, kPlain, 23, 1},
        GifCase{"gif_64x48_zoom75_invert", false, 64, 48, 4, "--zoom 75 --invert", 0, 0, 75, PaletteKind::Own,
                kInverted, 10, 0},
        GifCase{"gif_64x48_zoom150_adjust", false, 64, 48, 4, "--zoom 150 --adjust 90,-40,255", 0, 0, 150,
                PaletteKind::Own, kAdjusted, 10, 0},
        GifCase{"gif_64x48_standard_both", false, 64, 48, 3, "--palette standard --glass --invert", 0, 0, 100,
                PaletteKind::Standard, kBoth, 10, 0},
        GifCase{"gif_64x48_mono_size", false, 64, 48, 3, "--palette mono --size 33x70 --interval 40", 33, 70,
                0, PaletteKind::Mono, kPlain, 4, 0},
        GifCase{"gif_64x48_optimal_adjust_invert", false, 64, 48, 3,
                "--palette optimal:7 --adjust -255,30,0 --invert", 0, 0, 100, PaletteKind::Own,
                kAdjustedInverted, 10, 0},
        GifCase{"gif_320x240", false, 320, 240, 6, "--interval 105", 0, 0, 100, PaletteKind::Own, kPlain, 10,
                0},
        GifCase{"gif_640x480_zoom50_glass", false, 640, 480, 4, "--zoom 50 --glass", 0, 0, 50,
                PaletteKind::Own, kGlass, 10, 0},
        GifCase{"gif_1280x720", false, 1280, 720, 2, "", 0, 0, 100, PaletteKind::Own, kPlain, 10, 0},
        GifCase{"bmp_1x1", true, 1, 1, 1, "", 0, 0, 100, PaletteKind::Standard, kPlain, 10, 0},
        GifCase{"bmp_17x9_zoom200_glass", true, 17, 9, 1, "--zoom 200 --glass", 0, 0, 200,
                PaletteKind::Standard, kGlass, 10, 0},
        GifCase{"bmp_320x240_mono_invert", true, 320, 240, 1, "--palette mono --invert --once", 0, 0, 100,
                PaletteKind::Mono, kInverted, 10, 1},
        GifCase{"bmp_640x480_optimal", true, 640, 480, 1, "--palette optimal", 0, 0, 100,
                PaletteKind::Written, kPlain, 10, 0},
        GifCase{"bmp_1280x720_optimal0_zoom75", true, 1280, 720, 1, "--palette optimal:0 --zoom 75", 0, 0, 75,
                PaletteKind::Written, kPlain, 10, 0},
        GifCase{"bmp_64x48_adjust_size", true, 64, 48, 1, "--adjust 90,-40,255 --size 1x200", 1, 200, 0,
                PaletteKind::Standard, kAdjusted, 10, 0}),
    [](const auto& p) { return std::string(p.param.name); });

// A 10 x 10 frame at (5, 5) on a 20 x 20 screen, after a full first frame, saved at 200 %.
TEST(GifSaveScaled, FramesSmallerThanTheScreenKeepTheirPlaceAtTwoHundredPercent) {
    TempDir dir;
    std::vector<RgbQuad> colors(256);
    // The green value is the index itself, so no two entries are equal and a wrong index cannot
    // pass as the right colour. The i * 7 component simply wraps at 256.
    for (int i = 0; i < 256; ++i)
        colors[size_t(i)] = RgbQuad{uint8_t(i * 7), uint8_t(i), uint8_t(255 - i), 0};
    testing_support::GiflibFrameToWrite full, small;
    full.width = full.height = 20;
    full.pixels.assign(400, 3);
    small.left = small.top = 5;
    small.width = small.height = 10;
    // Indices 100 to 199, one for each pixel, so that a pixel taken from the wrong place shows;
    // none of them is the 3 that fills the first frame.
    for (int i = 0; i < 100; ++i)
        small.pixels.push_back(uint8_t(100 + i));
    const std::string in = dir.File("in.gif"), out = dir.File("out.gif");
    ASSERT_TRUE(testing_support::WriteWithGiflib(in, 20, 20, colors, {full, small}));
    const auto saved = RunCommand(Cli("save " + Quote(in) + " " + Quote(out) + " --zoom 200"));
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    const auto gif = ReadWithGiflib(out);
    ASSERT_TRUE(gif.ok) << gif.error;
    EXPECT_EQ(gif.screenWidth, 40);
    ASSERT_EQ(gif.frames.size(), 2u);
    const auto& frame = gif.frames[1];
    // The place is scaled along with the size: 5 at 200 % is 10.
    EXPECT_EQ(frame.left, 10);
    EXPECT_EQ(frame.top, 10);
    ASSERT_EQ(frame.width, 20);
    ASSERT_EQ(frame.height, 20);
    // Each source pixel must become a 2 x 2 block. At x = 6, y = 4 the index is 100 + 2 * 10 + 3 =
    // 123.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            EXPECT_EQ(frame.pixels[size_t(y * 20 + x)], 100 + (y / 2) * 10 + x / 2);
    const auto screens = ScreensByFfmpeg(out, 40, 40);
    ASSERT_EQ(screens.size(), 2u);
    // (9, 9) is the last pixel before the frame's corner at (10, 10), so a frame placed one pixel
    // too early would cover it.
    EXPECT_EQ(screens[1].At(9, 9), screens[0].At(9, 9)) << "outside the frame the first frame stays";
    // Screen point (16, 14) is (6, 4) within the frame, which comes from source pixel (3, 2),
    // index 123.
    const RgbQuad inside = colors[100 + 2 * 10 + 3];
    EXPECT_EQ(screens[1].At(16, 14),
              uint32_t(inside.rgbRed) << 16 | uint32_t(inside.rgbGreen) << 8 | inside.rgbBlue);
}

// Three saves build up one file two frames at a time, so their order fixes which indices the
// checks below expect: 0 and 1 plain, 2 and 3 with a longer delay, 4 and 5 with changed colours.
TEST(GifSaveAppend, SamePaletteAddsPlainFramesOtherPaletteLocalTables) {
    TempDir dir;
    const std::string in = dir.File("in.gif"), out = dir.File("out.gif");
    MakeGifWithFfmpeg(in, 48, 32, 6);
    auto run = [&](const std::string& options) {
        const auto r =
            RunCommand(Cli("save " + Quote(in) + " " + Quote(out) + " --no-transparent " + options));
        EXPECT_EQ(r.exitCode, 0) << options << ": " << r.err;
    };
    run("--frames 1-2");
    run("--frames 3-4 --append --interval 300");
    // Lowering blue by one is enough to make the palette differ from the file's global table, so
    // these two frames need local ones.
    run("--frames 5-6 --append --adjust 0,0,-1");
    const auto source = ReadWithGiflib(in);
    const auto gif = ReadWithGiflib(out);
    ASSERT_TRUE(gif.ok) << gif.error;
    ASSERT_EQ(gif.frames.size(), 6u);
    for (size_t f = 0; f < 6; ++f) {
        EXPECT_EQ(gif.frames[f].localTable, f >= 4) << f;
        EXPECT_EQ(gif.frames[f].delay, f == 2 || f == 3 ? 30 : 10) << f;
        // The adjustment lives in the colour table alone; the pixel indices stay those of the
        // source.
        EXPECT_EQ(gif.frames[f].pixels, source.frames[f].pixels) << f;
    }
    // A blue of 0 has nothing left to lose and stays 0.
    EXPECT_EQ(gif.frames[5].colors[7].rgbBlue, std::max(0, source.frames[0].colors[7].rgbBlue - 1));
    EXPECT_EQ(DelaysByImageMagick(out), (std::vector<int>{10, 10, 30, 30, 10, 10}));
    EXPECT_EQ(ScreensByFfmpeg(out, 48, 32).size(), 6u);

    // A larger output than the file's screen is refused and the file stays as it was.
    const auto before = testing_support::ReadFileBytes(out);
    // 48 x 32 at 150 % is 72 x 48, which does not fit the existing screen. The message looked for
    // says that the screen size is too large.
    const auto refused = RunCommand(Cli("save " + Quote(in) + " " + Quote(out) + " --append --zoom 150"));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("画面サイズが大き過ぎます。"), std::string::npos) << refused.err;
    EXPECT_EQ(testing_support::ReadFileBytes(out), before);
}

TEST(GifSaveSettings, FileSettingsCarryOverAndOptionsReplaceThem) {
    TempDir dir;
    const std::string in = dir.File("in.gif"), out = dir.File("out.gif");
    MakeGifWithFfmpeg(in, 16, 16, 2);
    const auto source = ReadWithGiflib(in);
    // Saves over the same output each time and returns the first frame's control byte, its
    // transparent index and the background index.
    auto packedAndIndex = [&](const std::string& options) {
        const auto r = RunCommand(Cli("save " + Quote(in) + " " + Quote(out) + " " + options));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const auto gif = ReadWithGiflib(out);
        EXPECT_TRUE(gif.ok);
        // An empty list makes the comparison fail cleanly where reading frame 0 would run past the
        // end.
        if (gif.frames.empty())
            return std::vector<int>{};
        return std::vector<int>{gif.frames[0].controlPacked, gif.frames[0].transparent, gif.background};
    };
    // The source's last graphic control extension and its background come along.
    EXPECT_EQ(packedAndIndex(""), (std::vector<int>{source.frames.back().controlPacked & 0x0F,
                                                    source.frames.back().transparent, source.background}));
    // In the control byte 0x01 marks a transparent colour, 0x02 asks for user input and 0x08
    // restores the background after the frame. Only the user input bit survives from the source; a
    // source byte of 0x05 would become 0x09.
    EXPECT_EQ(packedAndIndex("--transparent 9 --background 4"),
              (std::vector<int>{(source.frames.back().controlPacked & 0x02) | 0x01 | 0x08, 9, 4}));
    // Turning transparency off clears the disposal bits as well as the flag, and both indices
    // return to 0.
    EXPECT_EQ(packedAndIndex("--no-transparent --no-background"),
              (std::vector<int>{source.frames.back().controlPacked & 0x02, 0, 0}));
}

} // namespace
