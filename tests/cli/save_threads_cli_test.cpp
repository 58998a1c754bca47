/*
 * Saves one input with several thread counts and demands byte-identical GIF files. The inputs, a
 * movie and two GIFs, are made once for the suite and shared by the cases through static members.
 * For each case the one-thread file is the reference, and the files for 2, 3, 5 and the default
 * count are compared with it. Case name and thread count form the output path, so no save
 * overwrites another's file.
 */
#include "../core/documents/gif_test_files.h"
#include "../core/movie/movie_clips.h"
#include "CliTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

using movie_clips::ClipSpec;
using movie_clips::MakeClip;
using testing_support::Cli;
using testing_support::Quote;
using testing_support::ReadFileBytes;
using testing_support::RunCommand;
using testing_support::TempDir;

namespace {

struct ThreadsCase {
    // Serves as the test's name and as part of the output file name, so it must be unique and hold
    // only letters, digits and underscores.
    std::string name;
    std::string input; // "movie", "gif" or "mixed" (frames of every shape)
    std::string options;
};

void PrintTo(const ThreadsCase& c, std::ostream* os) {
    *os << c.name;
}

class SaveThreads : public ::testing::TestWithParam<ThreadsCase> {
protected:
    static void SetUpTestSuite() {
        dir = new TempDir;
        std::string error;
        // With B-frames, and key frames up to 12 apart, most frames of the movie cannot be decoded
        // without their neighbours.
        movie =
            MakeClip(ClipSpec{"threads.mp4", "25", 40, "-c:v libx264 -bf 2 -g 12 -pix_fmt yuv420p"}, &error);
        ASSERT_FALSE(movie.empty()) << error;
        // Frames of noise, each its own colours, so that every frame's codes differ.
        const auto r =
            RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i "
                       "\"nullsrc=size=96x64:rate=10,geq=r='random(1)*255':g='random(2)*255':b=X*2\" "
                       "-frames:v 12 " +
                       Quote(dir->File("in.gif")));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        testing_support::WriteFileBytes(dir->File("mixed.gif"), MixedGif());
    }
    // Frames of changing sizes and places, odd widths, an interlaced one with a table of its own,
    // one whose data ends early (it keeps pixels of the frame before) and one without a control
    // extension.
    static std::vector<uint8_t> MixedGif() {
        // Pixels count up from start and wrap from 255 to 0, as start is a uint8_t: a start of 200
        // gives 200 to 255, then 0, 1 and so on.
        auto counting = [](int width, int height, uint8_t start, int left, int top) {
            gif_test::ImageBlock image;
            image.left = left;
            image.top = top;
            image.width = width;
            image.height = height;
            image.pixels.resize(size_t(width * height));
            std::iota(image.pixels.begin(), image.pixels.end(), start);
            return image;
        };
        gif_test::GifBuilder gif;
        gif.Screen(40, 30).Control(0x04, 5).Image(counting(40, 30, 0, 0, 0));
        gif_test::ImageBlock interlaced = counting(23, 17, 40, 3, 2);
        interlaced.interlaced = true;
        // 23 x 17 is 391 pixels, more than 256, so the counting reaches every index and the table
        // needs all 256 entries.
        interlaced.localEntries = 256;
        gif.Control(0x08, 7).Image(interlaced);
        // Of these 31 x 19 = 589 pixels the data below holds 200: six full rows (186) and 14
        // pixels of the seventh.
        const gif_test::ImageBlock cut = counting(31, 19, 90, 5, 9);
        gif.Control(0x04, 9).ImageWithData(
            cut, gif_test::SubBlocks(gif_test::PlainLzw(8, {cut.pixels.begin(), cut.pixels.begin() + 200})));
        gif.Image(counting(17, 29, 200, 20, 0));
        // Left plus width stays 37 and top plus height stays 30, so each frame fits the 40x30
        // screen; i = 7 gives 30x29 at 7,1. These eight bring the file to 12 frames, enough for
        // the range 2-11 used below.
        for (int i = 0; i < 8; ++i)
            gif.Control(0x04, 3).Image(counting(37 - i, 26 + i / 2, uint8_t(i * 19), i, 4 - i / 2));
        gif.Trailer();
        return gif.Data();
    }
    static void TearDownTestSuite() { delete dir; }

    static std::vector<uint8_t> Save(const ThreadsCase& c, const std::string& threads) {
        const std::string in =
            c.input == "movie" ? movie : dir->File(c.input == "gif" ? "in.gif" : "mixed.gif");
        const std::string out = dir->File(c.name + "-" + threads + ".gif");
        if (c.options.find("--append") != std::string::npos) {
            // The file appended to: the first frames of the same input, on one thread.
            std::filesystem::remove(out);
            // Frames 1-3 here and 4-12 in the case make up the 12 frames of in.gif. This part runs
            // on one thread for every count, so only the append itself is tried with different
            // counts.
            const auto first =
                RunCommand(Cli("save " + Quote(in) + " " + Quote(out) + " --frames 1-3 --threads 1"));
            EXPECT_EQ(first.exitCode, 0) << first.err;
        }
        const std::string threadsOption = threads.empty() ? "" : " --threads " + threads;
        const auto r =
            RunCommand(Cli("save " + Quote(in) + " " + Quote(out) + " " + c.options + threadsOption));
        // EXPECT rather than ASSERT, because ASSERT needs a function returning void; a failed save
        // is recorded and the reading below still runs.
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return ReadFileBytes(out);
    }

    static TempDir* dir;
    static std::string movie;
};

TempDir* SaveThreads::dir = nullptr;
std::string SaveThreads::movie;

// Frames encoded side by side make the very file one thread makes, whatever the palette, effects,
// size, range or target, and with the default count of threads.
TEST_P(SaveThreads, EveryCountWritesTheSameBytes) {
    const ThreadsCase& c = GetParam();
    const std::vector<uint8_t> one = Save(c, "1");
    // Without this floor the comparisons could pass on outputs that are all empty or nearly so.
    ASSERT_GT(one.size(), 800u);
    for (const std::string threads : {"2", "3", "5", ""})
        EXPECT_EQ(Save(c, threads), one) << (threads.empty() ? "default" : threads) << " threads";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveThreads,
    ::testing::Values(ThreadsCase{"movie_standard", "movie", "--palette standard"},
                      ThreadsCase{"movie_optimal", "movie", "--palette optimal"},
                      ThreadsCase{"movie_adjusted_glass", "movie",
                                  "--palette standard --adjust 40,-30,10 --glass"},
                      ThreadsCase{"movie_inverted_zoomed", "movie", "--invert --zoom 150"},
                      ThreadsCase{"gif", "gif", ""},
                      ThreadsCase{"gif_range_half", "gif", "--frames 2-9 --zoom 50"},
                      ThreadsCase{"gif_append", "gif", "--append --frames 4-12 --palette standard"},
                      ThreadsCase{"gif_once_interval", "gif", "--once --interval 70 --transparent 3"},
                      ThreadsCase{"movie_quality_fs", "movie", "--palette quality-local:64 --dither fs"},
                      ThreadsCase{"movie_ordered", "movie", "--palette standard --dither ordered"},
                      ThreadsCase{"gif_optimized", "gif", "--optimize --palette quality"},
                      ThreadsCase{"mixed_frames", "mixed", ""},
                      ThreadsCase{"mixed_frames_zoomed_range", "mixed", "--frames 2-11 --zoom 150 --glass"}),
    [](const ::testing::TestParamInfo<ThreadsCase>& param) { return param.param.name; });

} // namespace
