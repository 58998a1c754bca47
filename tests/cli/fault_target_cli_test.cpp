// Targets that cannot be written, under every writer: a folder without write permission, a target
// that is a directory, a target that cannot be renamed over, and for the scripts a numbered BMP file
// that cannot be written. Each save fails with a message and leaves every old file as it was (the
// BMP files of a failed script export too), and no temporary file behind.

#include "fault_cli_support.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

using namespace fault_test;
using testing_support::CommandResult;

namespace {

class TargetFault : public ::testing::TestWithParam<Writer> {
protected:
    void SetUp() override {
        outcomes = &OutcomesOf(GetParam());
        folder = work.Path() / "target";
        fs::create_directory(folder);
        WriteFolder(folder, outcomes->old);
    }
    std::string Target() const { return (folder / GetParam().target).string(); }
    std::string Command() const {
        return CommandLine(Words(GetParam().words, folder.string(), GetParam().target));
    }
    void ExpectRefused(const CommandResult& r) const {
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_TRUE(SaysWritingFailed(r.err)) << r.err;
        EXPECT_EQ(TempFiles(folder), std::vector<std::string>{});
    }

    TempDir work;
    fs::path folder;
    const Outcomes* outcomes = nullptr;
};

TEST_P(TargetFault, AFolderWithoutWritePermissionKeepsTheOldFiles) {
    CommandResult r;
    if (::geteuid() == 0) {
        // Permissions do not hold for root: the save runs as nobody, for whom the folder is root's.
        if (!fs::exists("/usr/bin/setpriv"))
            GTEST_SKIP() << "running as root without setpriv to run the save as nobody";
        r = RunCommand("/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups " + Command());
    } else {
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
        r = RunCommand(Command());
        ::chmod(folder.c_str(), 0755);
    }
    ExpectRefused(r);
    EXPECT_TRUE(ReadFolder(folder) == outcomes->old);
}

TEST_P(TargetFault, ATargetThatIsADirectoryIsLeftAlone) {
    fs::remove(Target());
    fs::create_directory(Target());
    WriteFileBytes(Target() + "/keep", {1, 2, 3});
    ExpectRefused(RunCommand(Command()));
    EXPECT_EQ(ReadFileBytes(Target() + "/keep"), (std::vector<uint8_t>{1, 2, 3}));
    Files expected = outcomes->old;
    expected.erase(GetParam().target);
    EXPECT_TRUE(ReadFolder(folder) == expected) << "other files were written";
}

TEST_P(TargetFault, ARenameThatFailsAtTheEndKeepsTheOldTarget) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "binding a file over the target needs root";
    const std::string source = work.File("bound");
    WriteFileBytes(source, outcomes->old.at(GetParam().target));
    {
        BoundOver bound(source, Target());
        if (!bound.Bound())
            GTEST_SKIP() << bound.Reason();
        ExpectRefused(RunCommand(Command()));
        EXPECT_EQ(StateProblem(GetParam(), *outcomes, ReadFolder(folder)), "");
    }
    EXPECT_TRUE(ReadFileBytes(Target()) == outcomes->old.at(GetParam().target));
    EXPECT_TRUE(ReadFileBytes(source) == outcomes->old.at(GetParam().target));
}

TEST_P(TargetFault, AReadOnlyTargetIsRefusedAndKept) {
    ASSERT_EQ(::chmod(Target().c_str(), 0444), 0);
    const auto r = RunCommand(Command());
    ExpectRefused(r);
    EXPECT_NE(r.err.find("read-only"), std::string::npos) << r.err;
    EXPECT_TRUE(ReadFolder(folder) == outcomes->old);
    EXPECT_EQ(fs::status(Target()).permissions(), fs::perms(0444));
}

TEST_P(TargetFault, AReplacedTargetKeepsItsModeOwnerAndGroup) {
    ASSERT_EQ(::chmod(Target().c_str(), 0640), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(Target().c_str(), 65534, 65534), 0);
    }
    struct stat before {};
    ASSERT_EQ(::stat(Target().c_str(), &before), 0);
    const auto r = RunCommand(Command());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(ReadFileBytes(Target()) == outcomes->fresh.at(GetParam().target));
    struct stat after {};
    ASSERT_EQ(::stat(Target().c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
}

// The target is a link to a file in another folder (or, dangling, to one that is not there yet):
// the linked file gets the new contents and the link stays a link.
TEST_P(TargetFault, ALinkedTargetReplacesTheLinkedFile) {
    for (const bool dangling : {false, true}) {
        SCOPED_TRACE(dangling ? "dangling" : "linked");
        const fs::path real = work.Path() / (dangling ? "elsewhere-new" : "elsewhere");
        fs::create_directory(real);
        const fs::path linked = real / GetParam().target;
        if (dangling)
            fs::remove(Target());
        else
            fs::rename(Target(), linked);
        fs::create_symlink(fs::relative(linked, folder), Target());
        const auto r = RunCommand(Command());
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(fs::is_symlink(Target()));
        ASSERT_TRUE(fs::is_regular_file(linked));
        if (!dangling || GetParam().name.find("Append") == std::string::npos) {
            EXPECT_TRUE(ReadFileBytes(linked.string()) == outcomes->fresh.at(GetParam().target));
        }
        if (!GetParam().script) {
            EXPECT_EQ(Incompleteness(linked), "");
        }
        EXPECT_EQ(TempFiles(real), std::vector<std::string>{});
        EXPECT_EQ(TempFiles(folder), std::vector<std::string>{});
        fs::remove(Target());
        WriteFolder(folder, outcomes->old);
    }
}

// A name as long as the file system allows (255 bytes) is saved like any other.
TEST_P(TargetFault, ALongNameIsSaved) {
    const std::string ext = fs::path(GetParam().target).extension().string();
    const std::string name = std::string(255 - ext.size(), 'n') + ext;
    fs::rename(Target(), folder / name);
    const auto r = RunCommand(CommandLine(Words(GetParam().words, folder.string(), name)));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(ReadFileBytes((folder / name).string()) == outcomes->fresh.at(GetParam().target));
    EXPECT_EQ(TempFiles(folder), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Writers, TargetFault, ::testing::ValuesIn(Writers()), WriterName);

// A numbered BMP file of the script export that cannot be written: the files before it are complete
// new ones, none after it is written, and the script stays as it was.
class FrameFileFault : public TargetFault {};

// The BMP files written before the failure go with it: the old script and its BMP files stay whole.
TEST_P(FrameFileFault, ABmpFileThatCannotBeWrittenKeepsTheOldScript) {
    ASSERT_FALSE(outcomes->old.count("in004.BMP"));
    ASSERT_TRUE(outcomes->fresh.count("in005.BMP"));
    fs::create_directory(folder / "in004.BMP");
    const auto r = RunCommand(Command());
    ExpectRefused(r);
    EXPECT_NE(r.err.find("BMP file"), std::string::npos) << r.err;
    const Files now = ReadFolder(folder);
    EXPECT_EQ(StateProblem(GetParam(), *outcomes, now), "");
    EXPECT_TRUE(now == outcomes->old) << "a failed export changed some of the old files";
    EXPECT_FALSE(now.count("in003.BMP")) << "a BMP file of the failed export stayed";
    EXPECT_TRUE(fs::is_directory(folder / "in004.BMP"));
    EXPECT_FALSE(now.count("in005.BMP")) << "written after the failure";
}

std::vector<Writer> ScriptWriters() {
    std::vector<Writer> scripts;
    for (const Writer& w : Writers()) {
        if (w.script)
            scripts.push_back(w);
    }
    return scripts;
}

INSTANTIATE_TEST_SUITE_P(Scripts, FrameFileFault, ::testing::ValuesIn(ScriptWriters()), WriterName);

} // namespace
