/*
 * Runs the command-line program on small movies whose pictures carry their own frame number, and
 * checks what it prints, writes and refuses. A ClipSpec goes through Clip to MakeClip, the
 * resulting path goes quoted into a shell command, and the exit code, output and files that come
 * back are compared with values known from the spec. NumberInBmp turns a written BMP back into the
 * number painted in it, so a seek to the wrong place shows up as a wrong number. Inputs that are
 * no movie are built on the spot in a temporary folder.
 */
#include "../core/movie/movie_clips.h"
#include "CliTestSupport.h"
#include "GiflibFiles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using movie_clips::ClipSpec;
using movie_clips::MakeClip;
using testing_support::Cli;
using testing_support::Quote;
using testing_support::ReadFileBytes;
using testing_support::RunCommand;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

// EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
// value. After a failure the caller goes on with the empty path.
std::string Clip(const ClipSpec& clipSpec) {
    std::string error;
    const std::string path = MakeClip(clipSpec, &error);
    EXPECT_FALSE(path.empty()) << error;
    return path;
}

// The number a BMP of the test pattern shows, as ImageMagick reads the file.
int NumberInBmp(const std::string& path) {
    const auto r = RunCommand("convert " + Quote(path) + " -alpha off -depth 8 gray:-");
    // The size check keeps the sampling below inside the 4096 gray bytes. -1 cannot be mistaken
    // for a painted number, as 16 bits give 0 to 65535.
    if (r.exitCode != 0 || r.out.size() != 64u * 64u)
        return -1;
    int number = 0;
    for (int cell = 0; cell < 16; ++cell) {
        // Samples the centre of a 16-pixel cell, away from edges that lossy compression blurs.
        // Cell 6 gives x = 40, y = 24 and sets bit 6, worth 64.
        const int x = (cell % 4) * 16 + 8;
        const int y = (cell / 4) * 16 + 8;
        if (static_cast<unsigned char>(r.out[size_t(y) * 64 + size_t(x)]) > 128)
            number |= 1 << cell;
    }
    return number;
}

struct InfoCase {
    ClipSpec clipSpec;
    std::string expected; // lines that must appear
};

class MovieInfo : public ::testing::TestWithParam<InfoCase> {};

TEST_P(MovieInfo, PrintsTheMovieTimingAndItsPicture) {
    const auto r = RunCommand(Cli("info " + Quote(Clip(GetParam().clipSpec))));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The expected lines are searched as one block, so their order and line ends count too.
    EXPECT_NE(r.out.find(GetParam().expected), std::string::npos) << r.out;
    EXPECT_TRUE(r.err.empty()) << r.err;
}

// The save intervals are whole milliseconds, cut and not rounded: 66.667 gives 66. In the second
// movie setts shortens the last packet, number 119 from zero, to 881 ticks of 1/30000 s. 119 *
// 1001 + 881 = 120000 ticks is exactly 4 s, which holds only 119 whole frame times, hence 119
// frames for a spec of 120.
INSTANTIATE_TEST_SUITE_P(
    Movies, MovieInfo,
    ::testing::Values(
        InfoCase{
            {"cli-15fps.mp4", "15", 150, "-c:v libx264 -bf 2 -g 12 -pix_fmt yuv420p"},
            "kind: movie\nframes: 150\nwidth: 64\nheight: 64\ndepth: 32\ninterval: 100\nsave-interval: 66\n"
            "transparent: 0\nbackground: 0\ngif-flags: 0\nframe-time: 0.066667\nduration: 10.000000\n"},
        InfoCase{{"cli-2997-4s.mp4", "30000/1001", 120, "-c:v libx264 -bf 0 -video_track_timescale 30000", "",
                  "-c copy -bsf:v \"setts=duration='if(eq(N\\,119)\\,881\\,DURATION)'\""},
                 "frames: 119\n"
                 "width: 64\nheight: 64\ndepth: 32\ninterval: 100\nsave-interval: 33\ntransparent: 0\n"
                 "background: 0\ngif-flags: 0\nframe-time: 0.033367\nduration: 4.000000\n"},
        InfoCase{{"cli-start.ts", "25", 50, "-c:v mpeg2video -bf 2 -g 12 -q:v 3"},
                 "frames: 50\nwidth: 64\nheight: 64\ndepth: 32\ninterval: 100\nsave-interval: 40\n"
                 "transparent: 0\nbackground: 0\ngif-flags: 0\nframe-time: 0.040000\nduration: 2.000000\n"}),
    [](const ::testing::TestParamInfo<InfoCase>& param) { return std::to_string(param.index); });

TEST(MovieFrame, WritesTheFrameAtItsPositionAsA32BitBmp) {
    TempDir dir;
    for (const ClipSpec& clipSpec :
         {ClipSpec{"cli-frames.mp4", "25", 60, "-c:v libx264 -bf 3 -g 12 -pix_fmt yuv420p"},
          ClipSpec{"cli-frames.mpg", "25", 60, "-c:v mpeg1video -bf 2 -g 12"},
          ClipSpec{"cli-frames.avi", "25", 60, "-c:v mjpeg -q:v 3"}}) {
        const std::string clip = Clip(clipSpec);
        // With -g 12 the second group of pictures starts at frame 13 at the latest, so these
        // positions try both ends of the movie and the surroundings of a group boundary.
        for (int n : {1, 12, 13, 14, 37, 60}) {
            const std::string out = dir.File("frame" + std::to_string(n) + ".bmp");
            const auto r =
                RunCommand(Cli("frame " + Quote(clip) + " " + std::to_string(n) + " " + Quote(out)));
            ASSERT_EQ(r.exitCode, 0) << clipSpec.name << " frame " << n << ": " << r.err;
            const auto bytes = ReadFileBytes(out);
            ASSERT_GE(bytes.size(), 54u);
            EXPECT_EQ(bytes[28], 32) << "the frame as the movie gives it";
            // A 32-bit BMP has no palette and needs no row padding: 54 header bytes and 16384
            // bytes of pixels.
            EXPECT_EQ(bytes.size(), 54u + 64u * 64u * 4u);
            // Positions count from 1, the painted numbers from 0.
            EXPECT_EQ(NumberInBmp(out), n - 1) << clipSpec.name << " frame " << n;
        }
    }
}

TEST(MovieFrame, RefusesFramesOutsideTheMovie) {
    TempDir dir;
    const std::string clip = Clip({"cli-short.mp4", "25", 10, "-c:v libx264 -pix_fmt yuv420p"});
    // The nearest positions on either side of the valid range 1 to 10.
    for (const char* n : {"0", "11"}) {
        const auto r = RunCommand(Cli("frame " + Quote(clip) + " " + n + " " + Quote(dir.File("out.bmp"))));
        EXPECT_EQ(r.exitCode, 1) << n;
        EXPECT_NE(r.err.find("the file has 10 frames"), std::string::npos) << r.err;
    }
}

// Every frame saved as a GIF shows its own number; a BMP of the current frame too.
TEST(MovieSave, WritesEachFrameOfTheMovie) {
    TempDir dir;
    const std::string clip = Clip({"cli-save.mp4", "25", 12, "-c:v libx264 -bf 2 -g 5 -pix_fmt yuv420p"});
    const std::string gif = dir.File("all.gif");
    const auto r = RunCommand(Cli("save " + Quote(clip) + " " + Quote(gif) + " --frames all --palette mono"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const testing_support::GiflibFile file = testing_support::ReadWithGiflib(gif);
    ASSERT_TRUE(file.ok) << file.error;
    ASSERT_EQ(file.frames.size(), 12u);
    for (size_t n = 0; n < file.frames.size(); ++n) {
        const auto& frame = file.frames[n];
        // The sampling below steps 64 pixels per row, so a frame of another width would be
        // misread.
        ASSERT_EQ(frame.width, 64);
        int number = 0;
        for (int cell = 0; cell < 16; ++cell) {
            const int x = (cell % 4) * 16 + 8, y = (cell / 4) * 16 + 8;
            if (frame.colors[frame.pixels[size_t(y) * 64 + size_t(x)]].rgbRed > 128)
                number |= 1 << cell;
        }
        EXPECT_EQ(number, int(n)) << "frame " << n;
    }

    const std::string bmp = dir.File("seven.bmp");
    const auto b = RunCommand(Cli("save " + Quote(clip) + " " + Quote(bmp) + " --current 8"));
    ASSERT_EQ(b.exitCode, 0) << b.err;
    EXPECT_EQ(NumberInBmp(bmp), 7);

    const auto script =
        RunCommand(Cli("save " + Quote(clip) + " " + Quote(dir.File("s.txt")) + " --type script"));
    EXPECT_EQ(script.exitCode, 1) << "movies are not exported as scripts";
}

TEST(MovieCommands, WhatIsNoMovieCannotBeOpened) {
    TempDir dir;
    std::vector<uint8_t> noise(20000);
    // A fixed seed makes the same noise on every run; the unsigned arithmetic wraps, and the top
    // byte of each step is kept.
    uint32_t x = 99;
    for (auto& b : noise)
        b = uint8_t((x = x * 1664525 + 1013904223) >> 24);
    WriteFileBytes(dir.File("noise.dat"), noise);
    ASSERT_EQ(RunCommand("convert -size 8x8 xc:green " + Quote(dir.File("green.png"))).exitCode, 0);
    // The PNG is a valid picture, so the refusal is not limited to damaged data.
    for (const char* name : {"noise.dat", "green.png"}) {
        for (const std::string& command :
             {"info " + Quote(dir.File(name)),
              "frame " + Quote(dir.File(name)) + " 1 " + Quote(dir.File("o.bmp"))}) {
            const auto r = RunCommand(Cli(command));
            EXPECT_EQ(r.exitCode, 1) << command;
            EXPECT_NE(r.err.find("ファイルが開けません"), std::string::npos) << r.err;
            EXPECT_TRUE(r.out.empty());
        }
    }
}

} // namespace
