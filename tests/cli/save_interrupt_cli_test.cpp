// A save stopped part way: killed at any moment it leaves the old target or a complete new file;
// interrupted (the command line's abort) it completes the file with the frames written so far.

#include "save_cli_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <sys/wait.h>
#include <thread>

using namespace save_test;
using testing_support::ReadFileBytes;
using testing_support::ReadWithGiflib;
using testing_support::StartCli;
using testing_support::TempDir;
using testing_support::WaitFor;

namespace {

constexpr int kFrames = 80;

bool HasTemporaryFile(const std::filesystem::path& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().find(".tmp-") != std::string::npos)
            return true;
    }
    return false;
}

class InterruptedSave : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new TempDir;
        MakeGifWithFfmpeg(Input(), 320, 240, kFrames, "testsrc2");
        // The complete save, for its frames and its duration.
        const auto start = std::chrono::steady_clock::now();
        const auto r = RunCommand(Cli("save " + Quote(Input()) + " " + Quote(Reference())));
        duration = std::chrono::steady_clock::now() - start;
        ASSERT_EQ(r.exitCode, 0) << r.err;
        reference = new testing_support::GiflibFile(ReadWithGiflib(Reference()));
        ASSERT_EQ(reference->frames.size(), size_t(kFrames));
    }
    static void TearDownTestSuite() {
        delete reference;
        delete dir;
    }
    static std::string Input() { return dir->File("in.gif"); }
    static std::string Reference() { return dir->File("reference.gif"); }

    static TempDir* dir;
    static testing_support::GiflibFile* reference;
    static std::chrono::steady_clock::duration duration;
};
TempDir* InterruptedSave::dir = nullptr;
testing_support::GiflibFile* InterruptedSave::reference = nullptr;
std::chrono::steady_clock::duration InterruptedSave::duration{};

TEST_F(InterruptedSave, KillAtAnyMomentLeavesTheOldFileOrACompleteNewOne) {
    TempDir work;
    const std::string target = work.File("target.gif");
    MakeGifWithFfmpeg(target, 8, 8, 2);
    const auto old = ReadFileBytes(target);
    std::mt19937 rng(2024);
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
    int keptOld = 0, completed = 0;
    for (int trial = 0; trial < 12; ++trial) {
        const pid_t pid = StartCli({"save", Input(), target});
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(int64_t(rng() % uint64_t(span + 1))));
        kill(pid, SIGKILL);
        WaitFor(pid);
        const auto now = ReadFileBytes(target);
        if (now == old) {
            ++keptOld;
            continue;
        }
        const auto gif = ReadWithGiflib(target);
        ASSERT_TRUE(gif.ok) << "trial " << trial << ": " << gif.error;
        ASSERT_EQ(gif.frames.size(), size_t(kFrames)) << "trial " << trial;
        EXPECT_EQ(now, ReadFileBytes(Reference()));
        ++completed;
        // Start the next trial from the old file again.
        testing_support::WriteFileBytes(target, old);
    }
    EXPECT_EQ(keptOld + completed, 12);
    EXPECT_GT(keptOld, 0) << "no kill landed inside a save";
}

TEST_F(InterruptedSave, InterruptFinishesTheFileWithTheFramesSoFar) {
    TempDir work;
    const std::string target = work.File("target.gif");
    const pid_t pid = StartCli({"save", Input(), target});
    ASSERT_GT(pid, 0);
    // The save has started once its temporary file is there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!HasTemporaryFile(work.Path()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    // A third of a whole save later, some frames are written and some are not.
    std::this_thread::sleep_for(duration / 3);
    kill(pid, SIGINT);
    const int status = WaitFor(pid);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_FALSE(HasTemporaryFile(work.Path()));
    if (!std::filesystem::exists(target)) {
        EXPECT_EQ(WEXITSTATUS(status), 1) << "interrupted before its first frame, nothing is written";
        return;
    }
    const auto gif = ReadWithGiflib(target);
    ASSERT_TRUE(gif.ok) << gif.error;
    const size_t written = gif.frames.size();
    EXPECT_GT(written, 0u);
    if (written < size_t(kFrames)) {
        EXPECT_EQ(WEXITSTATUS(status), 1);
    }
    for (size_t f = 0; f < written; ++f)
        EXPECT_EQ(gif.frames[f].pixels, reference->frames[f].pixels) << f;
}

} // namespace
