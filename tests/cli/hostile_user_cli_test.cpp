// Another user of the machine against a save: a symbolic link planted in a shared sticky folder
// (made with a second user that the test creates when it runs as root), and the lock file beside
// the target taken over by a FIFO, a link or a folder, or held by another process. A planted link is
// not followed unless the rule of such folders allows it; a lock file that is no regular file is
// refused at once with the reason; a save that waits for another says so once.

#include "CliTestSupport.h"
#include "GiflibFiles.h"
#include "platform/io/AtomicOutputFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using testing_support::Cli;
using testing_support::CommandResult;
using testing_support::Quote;
using testing_support::ReadFileBytes;
using testing_support::RunCommand;
using testing_support::TempDir;
using testing_support::WriteFileBytes;
namespace fs = std::filesystem;

namespace {

// A user of the machine for the length of a test, removed again.
class SecondUser {
public:
    SecondUser() {
        if (::geteuid() != 0) {
            m_reason = "creating a second user needs root";
            return;
        }
        m_name = "tarvot" + std::to_string(::getpid());
        const CommandResult r = RunCommand("useradd -M -N -r -s /usr/sbin/nologin " + m_name);
        const passwd* user = r.exitCode == 0 ? ::getpwnam(m_name.c_str()) : nullptr;
        if (!user) {
            m_reason = "useradd failed: " + r.err;
            return;
        }
        m_created = true;
        m_uid = user->pw_uid;
    }
    ~SecondUser() {
        if (m_created)
            (void)RunCommand("userdel " + m_name);
    }
    SecondUser(const SecondUser&) = delete;
    SecondUser& operator=(const SecondUser&) = delete;

    bool Created() const { return m_created; }
    const std::string& Reason() const { return m_reason; }
    uid_t Uid() const { return m_uid; }

private:
    std::string m_name;
    std::string m_reason;
    bool m_created = false;
    uid_t m_uid = 0;
};

// A small GIF made by the program itself: the input, and with --invert another picture.
std::vector<uint8_t> MadeGif(const TempDir& dir, const std::string& name, const std::string& options) {
    const std::string source = dir.File("source.gif");
    if (!fs::exists(source)) {
        const auto r = RunCommand("ffmpeg -v error -y -f lavfi -i testsrc2=size=16x12:rate=10 -frames:v 2 " +
                                  Quote(source));
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
    const std::string path = dir.File(name);
    const auto r = RunCommand(Cli("save " + Quote(source) + " " + Quote(path) + options));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return ReadFileBytes(path);
}

// What a save of the input to a file of its own writes.
std::vector<uint8_t> SavedFrom(const std::string& in, const std::string& path) {
    const auto r = RunCommand(Cli("save " + Quote(in) + " " + Quote(path)));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return ReadFileBytes(path);
}

struct LinkCase {
    std::string name;
    bool sticky;        // the folder is sticky and anyone may write to it (1777), else 0777
    bool folderOfOther; // the folder belongs to the second user, else to us
    bool linkOfOther;   // the link belongs to the second user, else to us
    bool followed;
};

void PrintTo(const LinkCase& c, std::ostream* out) {
    *out << c.name;
}

class SharedFolderLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(SharedFolderLink, IsFollowedOnlyAsTheRuleOfSharedFoldersAllows) {
    const LinkCase& c = GetParam();
    SecondUser other;
    if (!other.Created())
        GTEST_SKIP() << other.Reason() << "; the planted-link cases do not run";
    TempDir dir;
    const std::string in = dir.File("in.gif");
    (void)MadeGif(dir, "in.gif", "");
    const std::vector<uint8_t> fresh = SavedFrom(in, dir.File("expected.gif"));
    // The victim's file, outside the shared folder.
    fs::create_directory(dir.Path() / "victim");
    const std::string precious = dir.File("victim/precious.gif");
    const std::vector<uint8_t> old = MadeGif(dir, "victim/precious.gif", " --invert");
    const fs::path shared = dir.Path() / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), c.sticky ? 01777 : 0777), 0);
    if (c.folderOfOther) {
        ASSERT_EQ(::chown(shared.c_str(), other.Uid(), gid_t(-1)), 0);
    }
    const fs::path link = shared / "out.gif";
    fs::create_symlink(precious, link);
    if (c.linkOfOther) {
        ASSERT_EQ(::lchown(link.c_str(), other.Uid(), gid_t(-1)), 0);
    }

    const auto r = RunCommand(Cli("save " + Quote(in) + " " + Quote(link.string())));
    EXPECT_TRUE(fs::is_symlink(link)) << "the link was replaced";
    if (c.followed) {
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(ReadFileBytes(precious) == fresh) << "the linked file was not saved";
    } else {
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find("a symbolic link of another user in a shared folder is not followed"),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(ReadFileBytes(precious) == old) << "the victim's file was replaced";
    }
    for (const auto& entry : fs::directory_iterator(shared))
        EXPECT_EQ(entry.path(), link) << "left behind";
}

INSTANTIATE_TEST_SUITE_P(Hostile, SharedFolderLink,
                         ::testing::Values(LinkCase{"OtherUsersLinkInSharedFolder", true, false, true, false},
                                           LinkCase{"LinkOfTheSharedFoldersOwner", true, true, true, true},
                                           LinkCase{"OwnLinkInSharedFolder", true, false, false, true},
                                           LinkCase{"OtherUsersLinkInAFolderThatIsNotSticky", false, false,
                                                    true, true}),
                         [](const ::testing::TestParamInfo<LinkCase>& c) { return c.param.name; });

// The lock file's name beside a target, as a save takes it.
std::string LockFileOf(const fs::path& target) {
    AtomicOutputFile file;
    EXPECT_TRUE(file.Lock(target.string()));
    std::string lock;
    for (const auto& entry : fs::directory_iterator(target.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".lock") == 0)
            lock = entry.path().string();
    }
    file.Abort();
    return lock;
}

struct LockCase {
    std::string name;
    void (*plant)(const std::string& lock, const TempDir& dir);
};

void PrintTo(const LockCase& c, std::ostream* out) {
    *out << c.name;
}

class PlantedLockFile : public ::testing::TestWithParam<LockCase> {};

TEST_P(PlantedLockFile, IsRefusedAtOnceWithTheReason) {
    TempDir dir;
    const std::string in = dir.File("in.gif");
    (void)MadeGif(dir, "in.gif", "");
    fs::create_directory(dir.Path() / "out");
    const fs::path target = dir.Path() / "out" / "out.gif";
    const std::vector<uint8_t> old = MadeGif(dir, "out/out.gif", " --invert");
    const std::string lock = LockFileOf(target);
    ASSERT_FALSE(lock.empty());
    WriteFileBytes(dir.File("elsewhere"), {'k', 'e', 'e', 'p'});
    GetParam().plant(lock, dir);
    for (const std::string words : {"", " --append"}) {
        SCOPED_TRACE(words);
        // A save blocked in the open would end only by the time-out (124).
        const auto r =
            RunCommand("timeout 20 " + Cli("save " + Quote(in) + " " + Quote(target.string()) + words));
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find(lock + ": the lock file is not a regular file"), std::string::npos) << r.err;
        EXPECT_TRUE(ReadFileBytes(target.string()) == old);
    }
    EXPECT_TRUE(ReadFileBytes(dir.File("elsewhere")) == std::vector<uint8_t>({'k', 'e', 'e', 'p'}));
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, PlantedLockFile,
    ::testing::Values(
        LockCase{"Fifo", [](const std::string& lock, const TempDir&) { ::mkfifo(lock.c_str(), 0666); }},
        LockCase{"Link", [](const std::string& lock,
                            const TempDir& dir) { fs::create_symlink(dir.File("elsewhere"), lock); }},
        LockCase{"Folder", [](const std::string& lock, const TempDir&) { fs::create_directory(lock); }}),
    [](const ::testing::TestParamInfo<LockCase>& c) { return c.param.name; });

// Whether a process waits for the lock on the file, as /proc/locks lists a blocked request.
bool SomeoneWaitsFor(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    std::ifstream locks("/proc/locks");
    const std::string inode = ":" + std::to_string(st.st_ino) + " ";
    for (std::string line; std::getline(locks, line);) {
        if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos)
            return true;
    }
    return false;
}

// A save that finds the lock held waits for it, and says so once: the file and the holder.
TEST(HeldLock, TheWaitingSaveSaysWhoItWaitsFor) {
    TempDir dir;
    const std::string in = dir.File("in.gif");
    (void)MadeGif(dir, "in.gif", "");
    const std::vector<uint8_t> fresh = SavedFrom(in, dir.File("expected.gif"));
    const std::string target = dir.File("out.gif");
    AtomicOutputFile holder;
    ASSERT_TRUE(holder.Lock(target));
    CommandResult r;
    std::thread save([&] { r = RunCommand(Cli("save " + Quote(in) + " " + Quote(target))); });
    std::string lockFile;
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".lock") == 0)
            lockFile = entry.path().string();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!SomeoneWaitsFor(lockFile) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(SomeoneWaitsFor(lockFile)) << "the save did not come to the lock";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    holder.Abort();
    save.join();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string told = "tarvo-cli: waiting for another save of " + target + " to end (process " +
                             std::to_string(::getpid()) + ")\n";
    const size_t at = r.err.find(told);
    EXPECT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("waiting", at + told.size()), std::string::npos) << "told more than once: " << r.err;
    EXPECT_TRUE(ReadFileBytes(target) == fresh);
}

} // namespace
