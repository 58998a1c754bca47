// Signals and a second save under every writer. SIGINT, SIGTERM and SIGHUP stop a save part way
// (here while it waits for a lock held by the test: for a script, the lock of its third BMP file, so
// that the script and two BMP files are already written): the save discards every temporary file,
// leaves every old file as it was and exits 128 plus the signal. Two appends to one file at once
// both land, one after the other.

#include "fault_cli_support.h"
#include "platform/io/AtomicOutputFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <thread>

using namespace fault_test;
using testing_support::StartCli;
using testing_support::WaitFor;

namespace {

// Whether the process waits for a file lock, as /proc/locks lists its blocked request.
bool WaitsForALock(pid_t pid) {
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream words(line);
        std::string number, arrow, kind, advisory, mode;
        long owner = 0;
        if (words >> number >> arrow >> kind >> advisory >> mode >> owner && arrow == "->" && owner == pid)
            return true;
    }
    return false;
}

bool WaitUntilBlocked(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!WaitsForALock(pid)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

struct SignalCase {
    Writer writer;
    int signal;
};

void PrintTo(const SignalCase& c, std::ostream* out) {
    *out << c.writer.name << " signal " << c.signal;
}

std::vector<SignalCase> SignalCases() {
    std::vector<SignalCase> cases;
    for (const Writer& w : Writers()) {
        for (int signal : {SIGINT, SIGTERM, SIGHUP})
            cases.push_back({w, signal});
    }
    return cases;
}

std::string SignalCaseName(const ::testing::TestParamInfo<SignalCase>& info) {
    const int s = info.param.signal;
    return info.param.writer.name + (s == SIGINT ? "_INT" : s == SIGTERM ? "_TERM" : "_HUP");
}

class StopSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(StopSignal, DiscardsTheSaveAndLeavesTheOldFiles) {
    const Writer& writer = GetParam().writer;
    const Outcomes& outcomes = OutcomesOf(writer);
    TempDir work;
    const fs::path folder = work.Path();
    WriteFolder(folder, outcomes.old);
    AtomicOutputFile holder;
    ASSERT_TRUE(holder.Lock((folder / (writer.script ? "in003.BMP" : writer.target)).string()));
    const pid_t pid = StartCli(Words(writer.words, folder.string(), writer.target));
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitUntilBlocked(pid)) << "the save did not come to the held lock";
    if (writer.script) {
        EXPECT_GE(TempFiles(folder).size(), 3u) << "the script and two BMP files are under way";
    }
    kill(pid, GetParam().signal);
    const int status = WaitFor(pid);
    holder.Abort();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself, status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + GetParam().signal);
    EXPECT_TRUE(ReadFolder(folder) == outcomes.old) << "an old file changed";
    EXPECT_EQ(TempFiles(folder), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Writers, StopSignal, ::testing::ValuesIn(SignalCases()), SignalCaseName);

// Two appends started together: neither is lost, whichever goes first.
class ConcurrentAppend : public ::testing::TestWithParam<Writer> {};

TEST_P(ConcurrentAppend, BothAppendsLand) {
    const Writer& writer = GetParam();
    const Outcomes& outcomes = OutcomesOf(writer);
    TempDir work;
    const fs::path folder = work.Path();
    WriteFolder(folder, outcomes.old);
    const std::string target = (folder / writer.target).string();
    // The first holds the lock while the second starts and waits for it.
    AtomicOutputFile holder;
    ASSERT_TRUE(holder.Lock(target));
    const auto words = Words(writer.words, folder.string(), writer.target);
    const pid_t first = StartCli(words);
    ASSERT_TRUE(WaitUntilBlocked(first));
    const pid_t second = StartCli(words);
    ASSERT_TRUE(WaitUntilBlocked(second));
    holder.Abort();
    const int a = WaitFor(first), b = WaitFor(second);
    ASSERT_TRUE(WIFEXITED(a) && WEXITSTATUS(a) == 0 && WIFEXITED(b) && WEXITSTATUS(b) == 0)
        << "status " << a << " and " << b;
    // Once appended gives the fresh file; twice appended holds what the first added a second time.
    const auto& old = outcomes.old.at(writer.target);
    const auto& once = outcomes.fresh.at(writer.target);
    const auto now = ReadFileBytes(target);
    EXPECT_EQ(Incompleteness(target), "");
    if (writer.name == "GifAppend") {
        const auto frames = [](const std::string& path) {
            return testing_support::ReadWithGiflib(path).frames.size();
        };
        const std::string oldPath = work.File("old.gif");
        WriteFileBytes(oldPath, old);
        const std::string oncePath = work.File("once.gif");
        WriteFileBytes(oncePath, once);
        EXPECT_EQ(frames(target), 2 * frames(oncePath) - frames(oldPath)) << "an append was lost";
    } else {
        EXPECT_EQ(NamedBmpFiles(now).size(), 2 * NamedBmpFiles(once).size() - NamedBmpFiles(old).size())
            << "an append was lost";
    }
    EXPECT_EQ(TempFiles(folder), std::vector<std::string>{});
}

std::vector<Writer> AppendWriters() {
    std::vector<Writer> appends;
    for (const Writer& w : Writers()) {
        if (w.name.find("Append") != std::string::npos)
            appends.push_back(w);
    }
    return appends;
}

INSTANTIATE_TEST_SUITE_P(Appends, ConcurrentAppend, ::testing::ValuesIn(AppendWriters()), WriterName);

} // namespace
