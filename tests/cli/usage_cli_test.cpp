// The command line as a tool: its help and version on standard output, its usage errors, and its
// installation with the manual page.

#include "CliTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using testing_support::Cli;
using testing_support::Quote;
using testing_support::RunCommand;
using testing_support::TempDir;

namespace {

// The table feeds two tests: the help check below and the manual page check, which gathers its
// option names from these same help texts. A new command needs a row here to be covered by both.
struct HelpCase {
    const char* args;
    const char* usage; // the first line of the help
    const char* mentions;
};

// The usage text is matched as a prefix and may stop short of the full line. The row with --zoom
// 50 -h shows that a request for help wins even after other arguments.
const HelpCase kHelpCases[] = {
    {"--help", "usage: tarvo-cli COMMAND ARGUMENTS [options]", "contour FILE OUT.dat"},
    {"-h", "usage: tarvo-cli COMMAND ARGUMENTS [options]", "--version"},
    {"info --help", "usage: tarvo-cli info FILE [--yes|--no]", "save-interval"},
    {"frame --help", "usage: tarvo-cli frame FILE N OUT.bmp [--yes|--no]", "counted from 1"},
    {"save --help", "usage: tarvo-cli save FILE OUT [--type gif|bmp|bmp8|script]", "--quiet"},
    {"save a.gif b.gif --zoom 50 -h", "usage: tarvo-cli save FILE OUT", "--palette P"},
    {"contour --help", "usage: tarvo-cli contour FILE OUT.dat [--current N] [--yes|--no]", "--current N"},
};

TEST(CliUsage, HelpOfEachCommandGoesToStandardOutput) {
    for (const HelpCase& c : kHelpCases) {
        const auto r = RunCommand(Cli(c.args));
        EXPECT_EQ(r.exitCode, 0) << c.args;
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        EXPECT_EQ(r.out.rfind(std::string(c.usage), 0), 0u) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.mentions), std::string::npos) << c.args;
        EXPECT_EQ(r.err, "") << c.args;
    }
}

TEST(CliUsage, VersionIsTheProjectVersion) {
    const auto r = RunCommand(Cli("--version"));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "tarvo-cli " TARVO_VERSION "\n");
    // The whole string must be three numbers: 1.2.3 passes, while 1.2 or 1.2.3-rc1 would not.
    EXPECT_TRUE(std::regex_match(std::string(TARVO_VERSION), std::regex(R"(\d+\.\d+\.\d+)")));
}

// An error before a command is recognised brings the general usage, a later one the usage of that
// command. Nothing may reach standard output, where a caller would take it for a result.
TEST(CliUsage, UsageErrorsExitTwoWithTheCommandsUsageOnStandardError) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "usage: tarvo-cli COMMAND"},
        {"convert a.gif", "usage: tarvo-cli COMMAND"},
        {"--verbose", "usage: tarvo-cli COMMAND"},
        {"info", "usage: tarvo-cli info FILE"},
        {"info a.gif b.gif", "usage: tarvo-cli info FILE"},
        {"frame a.gif x out.bmp", "usage: tarvo-cli frame FILE N OUT.bmp"},
        {"save a.gif", "usage: tarvo-cli save FILE OUT"},
        {"save a.gif b.gif --quiet=yes", "usage: tarvo-cli save FILE OUT"},
        {"contour a.gif", "usage: tarvo-cli contour FILE OUT.dat"},
    };
    for (const auto& [args, usage] : cases) {
        const auto r = RunCommand(Cli(args));
        EXPECT_EQ(r.exitCode, 2) << args;
        EXPECT_NE(r.err.find(usage), std::string::npos) << args << "\n" << r.err;
        EXPECT_NE(r.err.find("--help' for more"), std::string::npos) << args;
        EXPECT_EQ(r.out, "") << args;
    }
    // A file that does not open is a failure, not a usage error.
    EXPECT_EQ(RunCommand(Cli("info /nonexistent/a.gif")).exitCode, 1);
}

// A file that cannot be opened gives an empty string, so the caller asserts that it exists first.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Installing the build tree puts the command and its manual page under the prefix; the page
// documents every option the help texts name.
TEST(CliInstall, InstallsTheCommandAndItsManualPage) {
    TempDir prefix;
    // This step only copies what is already built, so the build tree must be complete before the
    // test runs. The temporary prefix keeps the system's own folders untouched.
    const auto r = RunCommand(Quote(TARVO_CMAKE_COMMAND) + " --install " + Quote(TARVO_BUILD_DIR) +
                              " --prefix " + Quote(prefix.Path().string()));
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const auto program = prefix.Path() / "bin" / "tarvo-cli";
    const auto page = prefix.Path() / "share" / "man" / "man1" / "tarvo-cli.1";
    ASSERT_TRUE(std::filesystem::exists(program));
    ASSERT_TRUE(std::filesystem::exists(page));
    // Runs the installed copy rather than the one in the build tree, so it must also start from
    // its new place.
    EXPECT_EQ(RunCommand(Quote(program.string()) + " --version").out, "tarvo-cli " TARVO_VERSION "\n");

    std::string man = ReadText(page);
    EXPECT_NE(man.find(".TH TARVO-CLI 1"), std::string::npos);
    EXPECT_NE(man.find("Tarvo " TARVO_VERSION), std::string::npos);
    // Manual pages write a hyphen as a backslash and a hyphen. Dropping the backslash turns
    // \-\-zoom into --zoom, the form the help texts use, without which the search below would find
    // nothing.
    for (size_t at = man.find("\\-"); at != std::string::npos; at = man.find("\\-", at))
        man.erase(at, 1);
    std::set<std::string> options;
    for (const HelpCase& c : kHelpCases) {
        // The text needs a name of its own because the regex iterators point into it; a temporary
        // would be gone before the loop reads it.
        const std::string help = RunCommand(Cli(c.args)).out;
        // The match ends at the first character that is neither a lowercase letter nor a hyphen,
        // so [--yes|--no] yields --yes and --no.
        const std::regex option(R"(--[a-z][a-z-]*)");
        for (auto it = std::sregex_iterator(help.begin(), help.end(), option); it != std::sregex_iterator();
             ++it)
            options.insert(it->str());
    }
    // Were the pattern to match nothing, the loop below would pass without checking a single
    // option.
    EXPECT_GT(options.size(), 20u);
    for (const std::string& option : options)
        EXPECT_NE(man.find(option), std::string::npos) << option << " is not in the manual page";
}

} // namespace
