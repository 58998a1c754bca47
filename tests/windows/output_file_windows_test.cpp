// The output file on Windows: UTF-8 names of any script and up to the name limit reach the system
// whole; a read-only file, a second save of the same file and a killed save's leftovers are met as
// on POSIX, and so are a lock that is only tried, a lock file that is no file and the record of a
// killed set's renames.

#include "platform/io/AtomicOutputFile.h"
#include "platform/io/InputFile.h"
#include "platform/io/OutputFileSet.h"

#include "TestSupport.h"
#include "WideText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

// The names in the folder, as the system lists them.
std::vector<std::wstring> Listing(const TempDir& dir) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((Wide(dir.File("*"))).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(name);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
}

Status Save(const std::string& path, const std::string& text) {
    AtomicOutputFile file;
    if (Status status = file.Begin(path); !status)
        return status;
    if (!file.Write(text.data(), text.size()))
        return file.WriteStatus();
    return file.Commit();
}

std::string Contents(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

struct NameCase {
    const char* label;
    std::string name;
    std::wstring wide; // as the system must list it
};

class OutputFileNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(OutputFileNames, ReachTheSystemWholeAndLeaveNothingBeside) {
    TempDir dir;
    const NameCase& c = GetParam();
    const std::string path = dir.File(c.name);
    ASSERT_TRUE(Save(path, "first").IsOk());
    ASSERT_TRUE(Save(path, "second, longer").IsOk());
    EXPECT_EQ(Listing(dir), std::vector<std::wstring>{c.wide});
    InputFile in;
    ASSERT_TRUE(in.Open(path).IsOk());
    EXPECT_EQ(in.Size(), 14u);
    EXPECT_EQ(Contents(path), "second, longer");
}

INSTANTIATE_TEST_SUITE_P(Names, OutputFileNames,
                         ::testing::Values(NameCase{"Japanese", "日の出 ｶﾅ 表示.gif", L"日の出 ｶﾅ 表示.gif"},
                                           NameCase{"Longest", std::string(251, 'n') + ".gif",
                                                    std::wstring(251, L'n') + L".gif"},
                                           NameCase{"Ascii", "plain.bmp", L"plain.bmp"}),
                         [](const auto& named) { return std::string(named.param.label); });

TEST(OutputFileWindows, ReadOnlyFileIsRefusedAndKept) {
    TempDir dir;
    const std::string path = dir.File("読み取り専用.gif");
    WriteFileBytes(path, {'o', 'l', 'd'});
    ASSERT_TRUE(::SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_READONLY));
    const Status status = Save(path, "new");
    EXPECT_FALSE(status.IsOk());
    EXPECT_NE(status.Message().find("read-only"), std::string::npos) << status.Message();
    ::SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(Contents(path), "old");
    EXPECT_EQ(Listing(dir).size(), 1u);
}

TEST(OutputFileWindows, FolderTargetIsRefused) {
    TempDir dir;
    const std::string path = dir.File("フォルダ.gif");
    ASSERT_TRUE(::CreateDirectoryW(Wide(path).c_str(), nullptr));
    const Status status = Save(path, "new");
    EXPECT_EQ(status.Code(), StatusCode::IsFolder);
}

TEST(OutputFileWindows, SecondSaveOfOneFileWaitsItsTurn) {
    TempDir dir;
    const std::string path = dir.File("共有.gif");
    AtomicOutputFile first;
    ASSERT_TRUE(first.Begin(path).IsOk());
    ASSERT_TRUE(first.Write("one", 3));
    {
        AtomicOutputFile second;
        EXPECT_FALSE(second.Lock(path));
        EXPECT_FALSE(second.Begin(path).IsOk());
    }
    ASSERT_TRUE(first.Commit().IsOk());
    EXPECT_TRUE(Save(path, "two").IsOk());
    EXPECT_EQ(Contents(path), "two");
    EXPECT_EQ(Listing(dir).size(), 1u);
}

// A killed save leaves its temporary file; the next save of the target removes it, but not the
// temporary of a save still running, nor a file that only looks alike.
TEST(OutputFileWindows, KilledSavesLeftoversGoRunningSavesStay) {
    TempDir dir;
    const std::string path = dir.File("残り.gif");
    AtomicOutputFile running;
    ASSERT_TRUE(running.Begin(path).IsOk());
    std::wstring temporary;
    for (const std::wstring& name : Listing(dir)) {
        if (name.size() > 4 && name.substr(name.size() - 5) != L".lock")
            temporary = name;
    }
    ASSERT_EQ(temporary.size(), 7u + 16u + 1u + 6u);
    const std::wstring stale = temporary.substr(0, temporary.size() - 6) + L"Killed";
    const std::wstring alike = temporary.substr(0, temporary.size() - 6) + L"Kill.d";
    for (const std::wstring& name : {stale, alike}) {
        const HANDLE made = ::CreateFileW((Wide(dir.File("")) + name).c_str(), GENERIC_WRITE, 0, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(made, INVALID_HANDLE_VALUE);
        ::CloseHandle(made);
    }
    // Another target's save in the same folder touches none of them.
    ASSERT_TRUE(Save(dir.File("他.gif"), "x").IsOk());
    EXPECT_EQ(Listing(dir).size(), 5u);
    running.Abort();
    ASSERT_TRUE(Save(path, "done").IsOk());
    std::vector<std::wstring> left = Listing(dir);
    std::sort(left.begin(), left.end());
    std::vector<std::wstring> expected{alike, L"他.gif", L"残り.gif"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
}

TEST(OutputFileWindows, TryLockGivesUpAtOnceEvenWhenSavesWait) {
    TempDir dir;
    const std::string path = dir.File("試す.gif");
    AtomicOutputFile::SetWaitForLock(true);
    AtomicOutputFile first;
    ASSERT_TRUE(first.Lock(path));
    AtomicOutputFile second;
    const DWORD start = ::GetTickCount();
    EXPECT_FALSE(second.TryLock(path));
    EXPECT_LT(::GetTickCount() - start, 5000u);
    first.Abort();
    EXPECT_TRUE(second.TryLock(path));
    second.Abort();
    AtomicOutputFile::SetWaitForLock(false);
}

// A save that waits for another one's lock says so once, and goes on when the other lets go.
std::vector<std::string> g_notices;

TEST(OutputFileWindows, AWaitForTheLockIsToldOnceAndEndsWhenTheOtherLetsGo) {
    TempDir dir;
    const std::string path = dir.File("待つ.gif");
    g_notices.clear();
    AtomicOutputFile::SetWaitForLock(true);
    AtomicOutputFile::SetLockWaitNotice([](const std::string& message) { g_notices.push_back(message); });
    AtomicOutputFile first;
    ASSERT_TRUE(first.Lock(path));
    bool locked = false;
    std::thread second([&] {
        AtomicOutputFile waiting;
        locked = waiting.Lock(path);
    });
    ::Sleep(300);
    first.Abort();
    second.join();
    AtomicOutputFile::SetLockWaitNotice(nullptr);
    AtomicOutputFile::SetWaitForLock(false);
    EXPECT_TRUE(locked);
    EXPECT_EQ(g_notices, std::vector<std::string>{"waiting for another save of " + path + " to end"});
}

// A folder where the lock file goes is refused and named, and the target is kept.
TEST(OutputFileWindows, AFolderInPlaceOfTheLockFileIsRefused) {
    TempDir dir;
    const std::string path = dir.File("鍵.gif");
    WriteFileBytes(path, {'o', 'l', 'd'});
    std::wstring lockName;
    {
        AtomicOutputFile probe;
        ASSERT_TRUE(probe.Lock(path));
        for (const std::wstring& name : Listing(dir)) {
            if (name.size() > 5 && name.substr(name.size() - 5) == L".lock")
                lockName = name;
        }
    }
    ASSERT_FALSE(lockName.empty());
    const std::wstring lockPath = Wide(dir.File("")) + lockName;
    ASSERT_TRUE(::CreateDirectoryW(lockPath.c_str(), nullptr));
    AtomicOutputFile file;
    const Status status = file.Begin(path);
    EXPECT_FALSE(status.IsOk());
    EXPECT_EQ(Wide(file.RefusedPath()).substr(Wide(file.RefusedPath()).size() - lockName.size()), lockName);
    EXPECT_NE(status.Message().find(file.RefusedPath()), std::string::npos) << status.Message();
    EXPECT_EQ(Contents(path), "old");
    ASSERT_TRUE(::RemoveDirectoryW(lockPath.c_str()));
    EXPECT_TRUE(Save(path, "new").IsOk());
}

// The renames a killed set recorded are made by the next one to take the last file's lock; an entry
// that is not a temporary file of the set is left alone.
TEST(OutputFileWindows, AKilledSetsRecordedRenamesAreCompleted) {
    TempDir dir;
    const std::string script = dir.File("台本.txt");
    const std::string picture = dir.File("台本001.bmp");
    const std::string other = dir.File("他.bmp");
    for (const std::string& path : {script, picture, other})
        WriteFileBytes(path, {'o', 'l', 'd'});
    std::string tag;
    std::string recordPath;
    {
        AtomicOutputFile last;
        ASSERT_TRUE(last.Lock(script));
        tag = last.SetTag();
        recordPath = last.SetRecordPath();
    }
    const std::string newScript = dir.File(".tarvo-" + tag + "-Ab12Cd");
    const std::string newPicture = dir.File(".tarvo-" + tag + "-0123456789abcdef-Ef34Gh");
    const std::string stranger = dir.File("他の.bmp");
    WriteFileBytes(newScript, {'s'});
    WriteFileBytes(newPicture, {'p'});
    WriteFileBytes(stranger, {'x'});
    std::string record = "tarvo set 1\n";
    for (const std::string& path : {newPicture, picture, stranger, other, newScript, script})
        record += path + '\0';
    WriteFileBytes(recordPath, std::vector<uint8_t>(record.begin(), record.end()));

    RollForwardFileSet(script);
    EXPECT_EQ(Contents(script), "s");
    EXPECT_EQ(Contents(picture), "p");
    EXPECT_EQ(Contents(other), "old");
    EXPECT_EQ(Contents(stranger), "x");
    EXPECT_FALSE(AtomicOutputFile::HasSetRecord(script));
}

} // namespace
