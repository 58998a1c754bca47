// The helper threads of a save: their count stays within the save's budget, and memory that runs
// out on any of them (made to fail by a preloaded allocator, thread by thread) fails the save with
// the reason and leaves no file, or, where the saving thread can do the work again, changes nothing.

#include "../core/movie/movie_clips.h"
#include "CliTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

using testing_support::Cli;
using testing_support::Quote;
using testing_support::ReadFileBytes;
using testing_support::RunCommand;
using testing_support::TempDir;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

class HelperThreads : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new TempDir;
        // Noise frames large enough to be mapped in bands.
        const auto r =
            RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i "
                       "\"nullsrc=size=640x256:rate=10,geq=r='random(1)*255':g='random(2)*255':b=X\" "
                       "-frames:v 10 " +
                       Quote(dir->File("in.gif")));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::string error;
        movie = movie_clips::MakeClip(
            movie_clips::ClipSpec{"helpers.mp4", "25", 30, "-c:v libx264 -bf 2 -g 12 -pix_fmt yuv420p"},
            &error);
        ASSERT_FALSE(movie.empty()) << error;
    }
    static void TearDownTestSuite() { delete dir; }

    static std::string Input(bool isMovie) { return isMovie ? movie : dir->File("in.gif"); }
    static std::vector<std::string> Left(const TempDir& work) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(work.Path()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    static TempDir* dir;
    static std::string movie;
};

TempDir* HelperThreads::dir = nullptr;
std::string HelperThreads::movie;

// The most threads the save's process had at once, sampled while it ran.
TEST_F(HelperThreads, StayWithinTheBudget) {
    struct Case {
        bool isMovie;
        std::string options;
        int most; // the saving thread, the budget's 3 helpers, and a movie's decoding threads
    };
    const Case cases[] = {{false, "", 4},
                          {false, "--dither fs --optimize", 4},
                          {false, "--palette quality --dither fs", 4},
                          {true, "--palette standard", 8},
                          {true, "--palette quality-local:64 --dither fs", 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        TempDir work;
        const std::string save = Cli("save " + Quote(Input(c.isMovie)) + " " + Quote(work.File("out.gif")) +
                                     " --threads 3 --quiet " + c.options);
        const std::string script = save +
                                   " & p=$!; most=0\n"
                                   "while s=$(cat /proc/$p/stat 2>/dev/null) && [[ $s != *') Z '* ]]; do\n"
                                   "  t=(/proc/$p/task/*); [ ${#t[@]} -gt $most ] && most=${#t[@]}\n"
                                   "done\n"
                                   "wait $p; echo \"$? $most\"";
        const auto r = RunCommand("bash -c " + Quote(script));
        int exitCode = -1, most = 0;
        ASSERT_EQ(std::sscanf(r.out.c_str(), "%d %d", &exitCode, &most), 2) << r.out << r.err;
        EXPECT_EQ(exitCode, 0) << r.err;
        EXPECT_GT(most, 1) << "no helper was seen";
        EXPECT_LE(most, c.most);
    }
}

TEST_F(HelperThreads, MemoryRunningOutOnAnyFailsTheSaveOrChangesNothing) {
    if (kSanitized)
        GTEST_SKIP() << "the sanitizers' allocators come first";
    struct Case {
        std::string thread;
        bool isMovie;
        std::string options;
        bool fails; // or the saving thread does the work again
    };
    const Case cases[] = {{"tarvo-encode", false, "", true},
                          {"tarvo-encode", false, "--optimize", true},
                          {"tarvo-band", false, "--dither fs", true},
                          {"tarvo-decode", false, "", false},
                          {"tarvo-picture", true, "--palette optimal", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thread + " " + c.options);
        TempDir work;
        const std::string target = work.File("out.gif");
        const std::string save =
            Cli("save " + Quote(Input(c.isMovie)) + " " + Quote(target) + " --threads 4 " + c.options);
        const auto failing = RunCommand("LD_PRELOAD=" + Quote(TARVO_FAILING_HELPER_NEW) +
                                        " TARVO_FAIL_NEW_ON=" + c.thread + " " + save);
        if (c.fails) {
            EXPECT_EQ(failing.exitCode, 1) << failing.err;
            EXPECT_NE(failing.err.find("cannot write the file: out of memory"), std::string::npos)
                << failing.err;
            EXPECT_EQ(Left(work), std::vector<std::string>{}) << "a file was left";
            continue;
        }
        EXPECT_EQ(failing.exitCode, 0) << failing.err;
        const std::vector<uint8_t> bytes = ReadFileBytes(target);
        const auto whole = RunCommand(save);
        ASSERT_EQ(whole.exitCode, 0) << whole.err;
        EXPECT_GT(bytes.size(), 1000u);
        EXPECT_EQ(bytes, ReadFileBytes(target));
    }
}

// Frames far larger than the screen, each with a few pixels of data (the rest decodes as missing):
// the frames held in flight are bounded in bytes, so the peak grows by at most one frame whatever
// the threads.
TEST(HelperThreadsMemory, HugeFramesGoOneAtATime) {
    if (kSanitized)
        GTEST_SKIP() << "the sanitizers' allocators hold memory of their own";
    TempDir work;
    std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x87, 0, 0};
    gif.resize(gif.size() + 768, 0);
    for (int f = 0; f < 12; ++f) {
        // A control extension, an 8192 x 8192 descriptor, and LZW data of a clear, one index and
        // the end.
        const uint8_t frame[] = {0x21, 0xF9, 4,    0,    10, 0, 0, 0, 0x2C, 0, 0, 0, 0,
                                 0x00, 0x20, 0x00, 0x20, 0,  8, 4, 0, 1,    4, 4, 0};
        gif.insert(gif.end(), std::begin(frame), std::end(frame));
    }
    gif.push_back(0x3B);
    testing_support::WriteFileBytes(work.File("huge.gif"), gif);
    auto peakKb = [&](const std::string& threads) {
        const auto r = RunCommand("/usr/bin/time -f %M " + Cli("save " + Quote(work.File("huge.gif")) + " " +
                                                               Quote(work.File("out-" + threads + ".gif")) +
                                                               " --quiet --threads " + threads));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return std::atol(r.err.substr(r.err.find_last_of('\n', r.err.size() - 2) + 1).c_str());
    };
    const long one = peakKb("1");
    const long eight = peakKb("8");
    ASSERT_GT(one, 150000) << "the frames were not held whole";
    EXPECT_LE(eight, one * 3 / 2);
    EXPECT_EQ(ReadFileBytes(work.File("out-1.gif")), ReadFileBytes(work.File("out-8.gif")));
}

} // namespace
