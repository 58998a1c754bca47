// The temporary files of AtomicOutputFile: the ones a killed save left beside a target are removed
// by the next save to it, and nothing else is: not the file of a save still running, not another
// target's, not a name that only looks alike, a link, a folder or another user's file.

#include "platform/io/AtomicOutputFile.h"
#include "platform/io/OutputError.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace fs = std::filesystem;

namespace {

// Megabytes of bytes that repeat nowhere near.
std::vector<uint8_t> PatternBytes(size_t megabytes) {
    std::vector<uint8_t> bytes(megabytes << 20);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 131 + (i >> 16));
    return bytes;
}

bool Save(const std::string& target, const std::string& text) {
    AtomicOutputFile file;
    return file.Begin(target) && file.Write(text.data(), text.size()) && file.Commit();
}

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// What the temporary files of a target are called before their six letters, as a save names them.
std::string TempPrefix(const std::string& target) {
    const fs::path folder = fs::path(target).parent_path();
    std::vector<std::string> before;
    for (const auto& entry : fs::directory_iterator(folder))
        before.push_back(entry.path().filename().string());
    AtomicOutputFile file;
    EXPECT_TRUE(file.Begin(target));
    std::string prefix;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (std::find(before.begin(), before.end(), name) == before.end() &&
            name.find(".lock") == std::string::npos)
            prefix = name.substr(0, name.size() - 6);
    }
    file.Abort();
    return prefix;
}

TEST(AtomicOutputFile, ASaveRemovesTheStaleTemporaryFilesOfItsTargetOnly) {
    TempDir dir;
    const std::string out = TempPrefix(dir.File("out.gif"));
    const std::string other = TempPrefix(dir.File("other.gif"));
    ASSERT_EQ(out.rfind(".tarvo-", 0), 0u) << out;
    ASSERT_NE(out, other);
    const std::vector<std::string> stale = {out + "aB3xYz", out + "000000"};
    const std::vector<std::string> others = {
        other + "aB3xYz",         // another target's
        out + "aB3xY",            // not the six letters of a temporary name
        out + "aB3xYz0",          //
        out + "aB3x_z",           //
        out.substr(1) + "aB3xYz", // without the leading dot
        out + "aB3xYz.bak",
    };
    for (const auto& name : stale)
        WriteFileBytes(dir.File(name), {1});
    for (const auto& name : others)
        WriteFileBytes(dir.File(name), {2});
    // A link of that name and what it points to, and a folder of that name.
    WriteFileBytes(dir.File("victim"), {3});
    fs::create_symlink(dir.File("victim"), dir.File(out + "LinkAa"));
    fs::create_directory(dir.File(out + "Folder"));

    ASSERT_TRUE(Save(dir.File("out.gif"), "new"));
    EXPECT_EQ(ReadFileBytes(dir.File("out.gif")), Bytes("new"));
    for (const auto& name : stale)
        EXPECT_FALSE(fs::exists(dir.File(name))) << name;
    for (const auto& name : others)
        EXPECT_TRUE(fs::exists(dir.File(name))) << name;
    EXPECT_TRUE(fs::is_symlink(dir.File(out + "LinkAa")));
    EXPECT_EQ(ReadFileBytes(dir.File("victim")), (std::vector<uint8_t>{3}));
    EXPECT_TRUE(fs::is_directory(dir.File(out + "Folder")));
}

TEST(AtomicOutputFile, ATemporaryFileStillLockedByAnotherSaveIsKept) {
    TempDir dir;
    const std::string held = dir.File(TempPrefix(dir.File("out.gif")) + "Held01");
    WriteFileBytes(held, {1});
    const int fd = ::open(held.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_TRUE(Save(dir.File("out.gif"), "new"));
    EXPECT_TRUE(fs::exists(held));
    ::close(fd);
    EXPECT_TRUE(Save(dir.File("out.gif"), "newer"));
    EXPECT_FALSE(fs::exists(held)) << "no longer in use, it is stale";
}

// The target is locked from the start of a save to its end: a second save of it in the same program
// is refused at once, and may start once the first has ended; nothing of the lock stays behind.
TEST(AtomicOutputFile, ASecondSaveOfALockedTargetIsRefusedUntilTheFirstEnds) {
    TempDir dir;
    const std::string target = dir.File("out.gif");
    AtomicOutputFile first, second;
    ASSERT_TRUE(first.Begin(target));
    ASSERT_TRUE(first.Write("first", 5));
    ClearOutputError();
    EXPECT_FALSE(second.Begin(target));
    EXPECT_EQ(LastOutputError(), OutputError::Busy);
    fs::create_symlink(target, dir.File("link.gif"));
    EXPECT_FALSE(second.Lock(dir.File("link.gif"))) << "a link to the target locks the target";
    fs::remove(dir.File("link.gif"));
    EXPECT_TRUE(first.Commit());
    EXPECT_EQ(ReadFileBytes(target), Bytes("first"));
    ASSERT_TRUE(second.Begin(target));
    ASSERT_TRUE(second.Write("second", 6));
    EXPECT_TRUE(second.Commit());
    EXPECT_EQ(ReadFileBytes(target), Bytes("second"));
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.Path()))
        ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST(AtomicOutputFile, AnotherUsersTemporaryFileIsKept) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    TempDir dir;
    const std::string theirs = dir.File(TempPrefix(dir.File("out.gif")) + "Theirs");
    WriteFileBytes(theirs, {1});
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    EXPECT_TRUE(Save(dir.File("out.gif"), "new"));
    EXPECT_TRUE(fs::exists(theirs));
}

} // namespace

// A file larger than the stretches handed to the disk while it is written (8 MB), written in pieces
// with a part written again over an earlier stretch, as a GIF's header is, commits whole.
TEST(AtomicOutputFile, ALargeFileHandedToTheDiskAsItIsWrittenCommitsWhole) {
    TempDir dir;
    const std::string target = dir.File("big.gif");
    std::vector<uint8_t> expected = PatternBytes(21);
    AtomicOutputFile file;
    ASSERT_TRUE(file.Begin(target));
    for (size_t at = 0; at < expected.size(); at += 100003)
        ASSERT_TRUE(file.Write(expected.data() + at, std::min<size_t>(100003, expected.size() - at)));
    const uint8_t again[5] = {'A', 'G', 'A', 'I', 'N'};
    ASSERT_TRUE(file.Seek(1000));
    ASSERT_TRUE(file.Write(again, sizeof again));
    std::copy(std::begin(again), std::end(again), expected.begin() + 1000);
    EXPECT_TRUE(file.Commit());
    EXPECT_TRUE(ReadFileBytes(target) == expected);
}

// Replacing a large file lets the system's copy of it go while the new one is written: the old
// file stays whole until the new one is committed, after an abandoned save too.
TEST(AtomicOutputFile, AReplacedLargeFileStaysWholeUntilTheNewOneIsCommitted) {
    TempDir dir;
    const std::string target = dir.File("old.gif");
    const std::vector<uint8_t> old = PatternBytes(9);
    WriteFileBytes(target, old);
    const uint8_t fresh[4] = {'G', 'I', 'F', '8'};
    {
        AtomicOutputFile file;
        ASSERT_TRUE(file.Begin(target));
        ASSERT_TRUE(file.Write(fresh, sizeof fresh));
        file.Abort();
    }
    EXPECT_TRUE(ReadFileBytes(target) == old);
    AtomicOutputFile file;
    ASSERT_TRUE(file.Begin(target));
    ASSERT_TRUE(file.Write(fresh, sizeof fresh));
    EXPECT_TRUE(ReadFileBytes(target) == old);
    EXPECT_TRUE(file.Commit());
    EXPECT_TRUE(ReadFileBytes(target) == std::vector<uint8_t>(std::begin(fresh), std::end(fresh)));
}
