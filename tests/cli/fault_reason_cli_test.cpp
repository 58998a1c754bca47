// A refused write says why, for every writer where the cause applies: the folder missing, no
// permission for the folder, a read-only file, an output too large for its format. (A full disk and
// memory that runs out have their own tests.) Nothing is written and no temporary file is left.

#include "fault_cli_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace fault_test;

namespace {

enum class Cause { FolderMissing, NoPermission, ReadOnly, TooLarge };

struct ReasonCase {
    Writer writer;
    Cause cause;
};

void PrintTo(const ReasonCase& c, std::ostream* out) {
    *out << c.writer.name << " cause " << int(c.cause);
}

std::vector<ReasonCase> ReasonCases() {
    std::vector<ReasonCase> cases;
    for (const Writer& w : Writers()) {
        for (Cause cause : {Cause::FolderMissing, Cause::NoPermission, Cause::ReadOnly})
            cases.push_back({w, cause});
        // Only the save command takes a size.
        if (w.words.front() == "save")
            cases.push_back({w, Cause::TooLarge});
    }
    return cases;
}

// The reason the message gives after "cannot write the file: ", on the same line (the place it
// failed may come between them).
const char* ReasonText(Cause cause) {
    switch (cause) {
    case Cause::FolderMissing:
        return "the folder does not exist";
    case Cause::NoPermission:
        return "permission denied";
    case Cause::ReadOnly:
        return "the file is read-only";
    case Cause::TooLarge:
        break;
    }
    return "too large";
}

bool SaysCannotWriteBecause(const std::string& err, const std::string& reason) {
    const std::string prefix = "cannot write the file: ";
    for (size_t start = 0; start < err.size();) {
        size_t end = err.find('\n', start);
        if (end == std::string::npos)
            end = err.size();
        const std::string line = err.substr(start, end - start);
        const size_t at = line.find(prefix);
        if (at != std::string::npos && line.find(reason, at + prefix.size()) != std::string::npos)
            return true;
        start = end + 1;
    }
    return false;
}

std::string CaseName(const ::testing::TestParamInfo<ReasonCase>& info) {
    static const char* const kNames[] = {"FolderMissing", "NoPermission", "ReadOnly", "TooLarge"};
    return info.param.writer.name + "_" + kNames[int(info.param.cause)];
}

class RefusalReason : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(RefusalReason, TheMessageSaysWhy) {
    const Writer& writer = GetParam().writer;
    const Outcomes& outcomes = OutcomesOf(writer);
    TempDir work;
    fs::path folder = work.Path() / "target";
    fs::create_directory(folder);
    WriteFolder(folder, outcomes.old);
    std::string prefix;
    std::vector<std::string> extra;
    switch (GetParam().cause) {
    case Cause::FolderMissing:
        folder = work.Path() / "missing";
        break;
    case Cause::NoPermission:
        if (::geteuid() == 0) {
            if (!fs::exists("/usr/bin/setpriv"))
                GTEST_SKIP() << "running as root without setpriv to run the save as nobody";
            fs::permissions(work.Path(), fs::perms(0755));
            prefix = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups ";
        } else {
            ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
        }
        break;
    case Cause::ReadOnly:
        ASSERT_EQ(::chmod((folder / writer.target).c_str(), 0444), 0);
        break;
    case Cause::TooLarge:
        extra = {"--size", "65535x65535"};
        break;
    }
    auto words = Words(writer.words, folder.string(), writer.target);
    words.insert(words.end(), extra.begin(), extra.end());
    const auto r = RunCommand(prefix + CommandLine(words));
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(SaysCannotWriteBecause(r.err, ReasonText(GetParam().cause))) << r.err;
    if (fs::exists(folder)) {
        EXPECT_TRUE(ReadFolder(folder) == outcomes.old);
        EXPECT_EQ(TempFiles(folder), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, RefusalReason, ::testing::ValuesIn(ReasonCases()), CaseName);

} // namespace
