// A full disk under every writer: at every amount of free space from none to enough, the save fails
// with a message that says the disk is full and leaves every old file as it was (a script's BMP
// files too), or succeeds with all of the complete new files. Between the two the failure hits every
// part of the writing: the first block, the middle of a file, a later BMP file of a script, the
// script after all of its BMP files, and the last block written by the final flush before the rename.

#include "fault_cli_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

using namespace fault_test;

namespace {

size_t Pages(size_t bytes) {
    return (bytes + SmallDisk::PageBytes() - 1) / SmallDisk::PageBytes();
}

class FullDisk : public ::testing::TestWithParam<Writer> {};

TEST_P(FullDisk, EveryAmountOfFreeSpaceLeavesTheOldFilesOrCompleteNewOnes) {
    const Writer& writer = GetParam();
    SmallDisk disk;
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Reason() << "; the full-disk cases do not run";
    const Outcomes& outcomes = OutcomesOf(writer);
    const size_t targetPages = Pages(outcomes.fresh.at(writer.target).size());
    // Enough for all the new files at once beside the old ones.
    size_t enough = 1;
    for (const auto& [name, bytes] : outcomes.fresh)
        enough += Pages(bytes.size());
    ASSERT_LT(enough * SmallDisk::PageBytes() * 2, SmallDisk::kBytes);

    const fs::path folder = disk.Folder();
    std::vector<int> exitCodes;
    // The new BMP files of a script: the smallest and all of them together.
    size_t bmpPages = 0, oneBmpPages = SIZE_MAX;
    for (const auto& [name, bytes] : outcomes.fresh) {
        const auto old = outcomes.old.find(name);
        if (name != writer.target && (old == outcomes.old.end() || old->second != bytes)) {
            bmpPages += Pages(bytes.size());
            oneBmpPages = std::min(oneBmpPages, Pages(bytes.size()));
        }
    }
    int betweenBmpFiles = 0, atTheScript = 0;
    for (size_t free = 0; free <= enough; ++free) {
        SCOPED_TRACE(std::to_string(free) + " pages free");
        disk.Unfill();
        ClearFolder(folder);
        WriteFolder(folder, outcomes.old);
        ASSERT_TRUE(disk.LeaveFree(free));
        const auto r = RunCommand(CommandLine(Words(writer.words, folder.string(), writer.target)));
        exitCodes.push_back(r.exitCode);
        const Files now = ReadFolder(folder);
        EXPECT_EQ(TempFiles(folder), std::vector<std::string>{});
        EXPECT_EQ(StateProblem(writer, outcomes, now), "");
        if (r.exitCode == 0) {
            EXPECT_TRUE(now == outcomes.fresh) << "reported as saved without all of its new files";
            continue;
        }
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_TRUE(SaysWritingFailed(r.err)) << r.err;
        EXPECT_NE(r.err.find("the disk is full"), std::string::npos) << r.err;
        EXPECT_TRUE(now == outcomes.old) << "a failed save changed some of the old files";
        // The temporary file needs all of its pages while the old target still holds its own.
        if (!writer.script) {
            EXPECT_LT(free, targetPages) << "failed with room for the file";
            continue;
        }
        betweenBmpFiles += free >= oneBmpPages && free < bmpPages;
        atTheScript += free >= bmpPages;
    }
    EXPECT_NE(exitCodes.front(), 0) << "saved on a full disk";
    EXPECT_EQ(exitCodes.back(), 0) << "failed with room for everything";
    if (writer.script) {
        EXPECT_GT(betweenBmpFiles, 0) << "no failure between two BMP files";
        EXPECT_GT(atTheScript, 0) << "no failure at the script itself after its BMP files";
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, FullDisk, ::testing::ValuesIn(Writers()), WriterName);

} // namespace
