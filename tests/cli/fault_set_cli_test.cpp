// A script export replaces its script and numbered BMP files as one set. Killed at any moment, the
// renames among them included, the next opening of the script finds the old set or the new one,
// whole; the next export of it removes every temporary file a killed one left. A rename that fails
// part way says which files are new.

#include "fault_cli_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

using namespace fault_test;
using testing_support::StartCli;
using testing_support::WaitFor;

namespace {

constexpr int kFrames = 40;

// An animation of many frames, so that the renames of its set take a while.
const std::string& LongInput() {
    static TempDir dir;
    static const std::string path = [] {
        const std::string in = dir.File("in.gif");
        const auto r = RunCommand("ffmpeg -v error -y -f lavfi -i testsrc2=size=16x12:rate=10 -frames:v " +
                                  std::to_string(kFrames) + " " + Quote(in));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return in;
    }();
    return path;
}

std::string Save(const fs::path& folder, const std::string& options) {
    return CommandLine({"save", LongInput(), (folder / "out.txt").string()}) + options;
}

// The old set (two frames, inverted) and the new one (every frame) of the folder.
struct Sets {
    Files old, fresh;
};

const Sets& SetsOfTheExport() {
    static const Sets sets = [] {
        Sets s;
        TempDir dir;
        EXPECT_EQ(RunCommand(Save(dir.Path(), " --frames 1-2 --invert")).exitCode, 0);
        s.old = ReadFolder(dir.Path());
        EXPECT_EQ(RunCommand(Save(dir.Path(), "")).exitCode, 0);
        s.fresh = ReadFolder(dir.Path());
        EXPECT_EQ(s.fresh.size(), size_t(kFrames) + 1);
        return s;
    }();
    return sets;
}

ino_t InodeOf(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

bool HasSetRecord(const fs::path& folder) {
    for (const std::string& name : TempFiles(folder)) {
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".set") == 0)
            return true;
    }
    return false;
}

// Kills at random moments of the whole export, and as many a random moment after its renames began
// (the record of them is there, or the first BMP file is already the new one). After each kill the
// script is opened, or (every fourth time) appended to.
TEST(KilledSetExport, TheNextOpeningFindsAWholeSet) {
    const Sets& sets = SetsOfTheExport();
    TempDir work;
    const fs::path folder = work.Path();
    const auto words = std::vector<std::string>{"save", LongInput(), (folder / "out.txt").string()};
    WriteFolder(folder, sets.old);
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(WaitFor(StartCli(words)), 0);
    const auto span =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin);

    std::mt19937 rng(7);
    int mixed = 0, old = 0, fresh = 0;
    for (int trial = 0; trial < 60; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        ClearFolder(folder);
        WriteFolder(folder, sets.old);
        const ino_t oldFirst = InodeOf(folder / "in001.BMP");
        const pid_t pid = StartCli(words);
        ASSERT_GT(pid, 0);
        if (trial % 2 == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(rng() % uint64_t(span.count() + 1)));
        } else {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (InodeOf(folder / "in001.BMP") == oldFirst && !HasSetRecord(folder) &&
                   std::chrono::steady_clock::now() < deadline) {
            }
            std::this_thread::sleep_for(std::chrono::microseconds(rng() % 400));
        }
        kill(pid, SIGKILL);
        (void)WaitFor(pid);
        const Files killed = ReadFolder(folder);
        mixed += killed != sets.old && killed != sets.fresh;

        if (trial % 4 == 3) {
            // The next save, an append of the first frame: the rest of the set it found is whole.
            const auto appended = RunCommand(Save(folder, " --append --frames 1-1"));
            EXPECT_EQ(appended.exitCode, 0) << appended.err;
            auto others = [](Files files) {
                files.erase("out.txt");
                files.erase("in001.BMP");
                return files;
            };
            const Files now = others(ReadFolder(folder));
            ASSERT_TRUE(now == others(sets.old) || now == others(sets.fresh))
                << "the append found a mixed set";
            continue;
        }
        const auto opened = RunCommand(CommandLine({"info", (folder / "out.txt").string()}));
        EXPECT_EQ(opened.exitCode, 0) << opened.err;
        const Files now = ReadFolder(folder);
        ASSERT_TRUE(now == sets.old || now == sets.fresh) << "the opening found a mixed set";
        old += now == sets.old;
        fresh += now == sets.fresh;
    }
    std::printf("a set export of %d frames takes %lld us; of 60 kills %d left the set part way; the openings "
                "after them found %d old sets and %d new ones, the appends whole ones\n",
                kFrames, static_cast<long long>(span.count()), mixed, old, fresh);
    EXPECT_GT(mixed, 0) << "no kill landed among the renames";
    EXPECT_GT(old, 0);
}

// A killed export of every frame leaves many temporary files; the next one of three frames removes
// every one of them.
TEST(KilledSetExport, TheNextExportRemovesEveryStaleTemporaryFile) {
    const Sets& sets = SetsOfTheExport();
    TempDir work;
    const fs::path folder = work.Path();
    WriteFolder(folder, sets.old);
    const pid_t pid = StartCli({"save", LongInput(), (folder / "out.txt").string()});
    ASSERT_GT(pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (TempFiles(folder).size() < 12 && std::chrono::steady_clock::now() < deadline) {
    }
    kill(pid, SIGKILL);
    (void)WaitFor(pid);
    const size_t left = TempFiles(folder).size();
    ASSERT_GE(left, 10u) << "the kill came too late";
    const auto r = RunCommand(Save(folder, " --frames 1-3"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(TempFiles(folder), std::vector<std::string>{}) << "of " << left << " left by the kill";
}

// The rename of the second BMP file fails (a file is bound over it): the first is new, the message
// says so, and the rest of the set and the script are the old ones.
TEST(FailedSetRename, SaysWhichFilesAreNew) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "binding a file over a BMP file needs root";
    const Sets& sets = SetsOfTheExport();
    TempDir work;
    const fs::path folder = work.Path() / "set";
    fs::create_directory(folder);
    WriteFolder(folder, sets.old);
    const std::string source = work.File("bound");
    WriteFileBytes(source, sets.old.at("in002.BMP"));
    BoundOver bound(source, (folder / "in002.BMP").string());
    if (!bound.Bound())
        GTEST_SKIP() << bound.Reason();
    const auto r = RunCommand(Save(folder, ""));
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("1 new file (in001.BMP) replaced the old, the others and out.txt are as they were"),
              std::string::npos)
        << r.err;
    const Files now = ReadFolder(folder);
    EXPECT_TRUE(now.at("in001.BMP") == sets.fresh.at("in001.BMP"));
    EXPECT_TRUE(now.at("in002.BMP") == sets.old.at("in002.BMP"));
    EXPECT_TRUE(now.at("out.txt") == sets.old.at("out.txt"));
    EXPECT_EQ(now.size(), sets.old.size()) << "a BMP file after the failed one was renamed";
    EXPECT_EQ(TempFiles(folder), std::vector<std::string>{});
}

} // namespace
