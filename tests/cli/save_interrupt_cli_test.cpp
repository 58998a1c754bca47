// A save stopped part way: killed at any moment it leaves the old target or a complete new file;
// interrupted it leaves the old target.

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
        if (entry.path().filename().string().rfind(".tarvo-", 0) == 0)
            return true;
    }
    return false;
}

// Whether a temporary file (not a lock file) holds some frames already.
bool HasWrittenTemporaryFile(const std::filesystem::path& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        std::error_code error;
        if (name.rfind(".tarvo-", 0) == 0 && entry.path().extension() != ".lock" &&
            entry.file_size(error) > 4096)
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

// SIGINT part way through the frames: the save is discarded and the old file stays.
TEST_F(InterruptedSave, InterruptPartWayKeepsTheOldFile) {
    TempDir work;
    const std::string target = work.File("target.gif");
    MakeGifWithFfmpeg(target, 8, 8, 2);
    const auto old = ReadFileBytes(target);
    const pid_t pid = StartCli({"save", Input(), target});
    ASSERT_GT(pid, 0);
    // Some frames are written once its temporary file has grown; most are not yet.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!HasWrittenTemporaryFile(work.Path()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    kill(pid, SIGINT);
    const int status = WaitFor(pid);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
    EXPECT_FALSE(HasTemporaryFile(work.Path()));
    EXPECT_EQ(ReadFileBytes(target), old);
}

} // namespace
