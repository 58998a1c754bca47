// Every writer killed at random moments, many times: after each kill every file is its old or its
// complete new version. A killed save leaves its temporary file; the next save to the same target
// removes it, so there is never more than one per target, and a save run to its end leaves none.
// The same for a save that ended part way without a word, whatever the length of the name.

#include "fault_cli_support.h"
#include "platform/io/AtomicOutputFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>
#include <sys/wait.h>
#include <thread>

using namespace fault_test;
using testing_support::StartCli;
using testing_support::WaitFor;

namespace {

constexpr int kTrials = 40;

// Puts the old files back, leaving the temporary and lock files that killed saves left behind. A
// script export's record of its renames goes with the new files it would complete: the old set is
// put back in its place.
void RestoreOldFiles(const fs::path& folder, const Files& old) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (!IsTempName(name) || (name.size() > 4 && name.compare(name.size() - 4, 4, ".set") == 0))
            fs::remove_all(entry.path());
    }
    WriteFolder(folder, old);
}

// What a temporary file ".tarvo-HASH-XXXXXX" or a lock file ".tarvo-HASH.lock" is of: one of each
// per target.
std::string TargetOfTemp(const std::string& temp) {
    const size_t dash = temp.rfind('-');
    return temp.size() > 5 && temp.compare(temp.size() - 5, 5, ".lock") == 0 ? temp : temp.substr(0, dash);
}

class KilledSave : public ::testing::TestWithParam<Writer> {};

TEST_P(KilledSave, AKillAtAnyMomentLeavesTheOldFilesOrCompleteNewOnes) {
    const Writer& writer = GetParam();
    const Outcomes& outcomes = OutcomesOf(writer);
    TempDir work;
    const fs::path folder = work.Path();
    const auto words = Words(writer.words, folder.string(), writer.target);

    // How long a whole save takes; the kills fall anywhere in it and a little after.
    WriteFolder(folder, outcomes.old);
    const auto begin = std::chrono::steady_clock::now();
    const int whole = WaitFor(StartCli(words));
    const auto span =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin);
    ASSERT_TRUE(WIFEXITED(whole) && WEXITSTATUS(whole) == 0);

    std::mt19937 rng(uint32_t(std::hash<std::string>()(writer.name)));
    int keptOld = 0, completed = 0, leftBehind = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        RestoreOldFiles(folder, outcomes.old);
        const pid_t pid = StartCli(words);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % uint64_t(span.count() * 6 / 5 + 1)));
        kill(pid, SIGKILL);
        const int status = WaitFor(pid);

        const Files now = ReadFolder(folder);
        ASSERT_EQ(StateProblem(writer, outcomes, now), "");
        if (WIFEXITED(status)) {
            ASSERT_EQ(WEXITSTATUS(status), 0);
            ASSERT_TRUE(now == outcomes.fresh) << "finished without all of its new files";
        }
        std::map<std::string, int> temps;
        for (const std::string& temp : TempFiles(folder)) {
            ASSERT_LE(++temps[TargetOfTemp(temp)], 1) << "stale temporary files pile up: " << temp;
            ++leftBehind;
        }
        if (now.at(writer.target) == outcomes.old.at(writer.target))
            ++keptOld;
        else
            ++completed;
    }
    RestoreOldFiles(folder, outcomes.old);
    const int last = WaitFor(StartCli(words));
    EXPECT_TRUE(WIFEXITED(last) && WEXITSTATUS(last) == 0);
    EXPECT_TRUE(ReadFolder(folder) == outcomes.fresh);
    EXPECT_EQ(TempFiles(folder), std::vector<std::string>{}) << "a whole save leaves no temporary file";
    std::printf("%s: a save takes %lld us; of %d kills %d kept the old target, %d found it complete; "
                "temporary files left behind: %d\n",
                writer.name.c_str(), static_cast<long long>(span.count()), kTrials, keptOld, completed,
                leftBehind);
    EXPECT_GT(keptOld, 0) << "no kill landed before the end of a save";
}

INSTANTIATE_TEST_SUITE_P(Writers, KilledSave, ::testing::ValuesIn(Writers()), WriterName);

// What a save killed part way leaves: its temporary file and its lock file, of a target with a
// short name and one of 255 bytes. The next save of that target removes both and completes.
class StaleTemporaries : public ::testing::TestWithParam<Writer> {};

TEST_P(StaleTemporaries, TheNextSaveRemovesThem) {
    const Writer& writer = GetParam();
    const Outcomes& outcomes = OutcomesOf(writer);
    const std::string ext = fs::path(writer.target).extension().string();
    for (const std::string& name : {writer.target, std::string(255 - ext.size(), 'n') + ext}) {
        SCOPED_TRACE(name.size());
        TempDir work;
        const fs::path folder = work.Path();
        Files old = outcomes.old, fresh = outcomes.fresh;
        old[name] = old.at(writer.target);
        fresh[name] = fresh.at(writer.target);
        if (name != writer.target) {
            old.erase(writer.target);
            fresh.erase(writer.target);
        }
        WriteFolder(folder, old);
        // A save that ends without a word after writing part of its file.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto* file = new AtomicOutputFile;
            _exit(file->Begin((folder / name).string()) && file->Write("partial", 7) ? 0 : 1);
        }
        const int status = WaitFor(child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        ASSERT_EQ(TempFiles(folder).size(), 2u) << "a temporary file and a lock file";
        const auto r = RunCommand(CommandLine(Words(writer.words, folder.string(), name)));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(TempFiles(folder), std::vector<std::string>{});
        EXPECT_TRUE(ReadFolder(folder) == fresh);
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, StaleTemporaries, ::testing::ValuesIn(Writers()), WriterName);

} // namespace
