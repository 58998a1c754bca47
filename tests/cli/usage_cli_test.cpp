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

// The table of these rows is read by two tests: the help test runs each row and checks its output,
// and the installation test runs them again to gather option names. A row added for a new command
// therefore extends both checks, and its options must then be in the manual page too.
struct HelpCase {
    const char* args;
    const char* usage; // the first line of the help
    const char* mentions;
};

// Usage may be just the start of the help's first line, as in the row with "--zoom 50 -h". That
// row shows that -h still gives the help after operands and another option, though neither GIF is
// created here.
const HelpCase kHelpCases[] = {
    {"--help", "usage: tarvo-cli COMMAND ARGUMENTS [options]", "contour FILE OUT.dat"},
    {"-h", "usage: tarvo-cli COMMAND ARGUMENTS [options]", "--version"},
    {"info --help", "usage: tarvo-cli info FILE... [--yes|--no]", "save-interval"},
    {"frame --help", "usage: tarvo-cli frame FILE N OUT.bmp [--yes|--no]", "counted from 1"},
    {"save --help", "usage: tarvo-cli save FILE OUT [--type gif|bmp|bmp8|script]", "--quiet"},
    {"save a.gif b.gif --zoom 50 -h", "usage: tarvo-cli save FILE OUT", "--palette P"},
    {"contour --help", "usage: tarvo-cli contour FILE OUT.dat [--current N] [--yes|--no]", "--current N"},
};

TEST(CliUsage, HelpOfEachCommandGoesToStandardOutput) {
    for (const HelpCase& c : kHelpCases) {
        const auto r = RunCommand(Cli(c.args));
        EXPECT_EQ(r.exitCode, 0) << c.args;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // starts-with test. Help that comes after some other text fails.
        EXPECT_EQ(r.out.rfind(std::string(c.usage), 0), 0u) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.mentions), std::string::npos) << c.args;
        EXPECT_EQ(r.err, "") << c.args;
    }
}

TEST(CliUsage, VersionIsTheProjectVersionAndTheLicence) {
    const auto r = RunCommand(Cli("--version"));
    EXPECT_EQ(r.exitCode, 0);
    // The first line is compared with its newline. If there were none, npos + 1 would wrap to 0,
    // the substring would be empty and the comparison would fail.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), "tarvo-cli " TARVO_VERSION "\n");
    EXPECT_NE(r.out.find("GNU GPL version 3 or later"), std::string::npos) << r.out;
    // The match has to cover the whole string, so "1.2.3" passes while "1.2" or "1.2.3-beta" does
    // not.
    EXPECT_TRUE(std::regex_match(std::string(TARVO_VERSION), std::regex(R"(\d+\.\d+\.\d+)")));
}

// Each usage error: exit 2, nothing on standard output, and on standard error the reason on one
// line (naming the option or word) and where the help is.
struct UsageCase {
    // Each word is one argument exactly as the program should receive it. Quoting is left to the
    // loop, so a newline, an escape character or an empty string can be a word.
    std::vector<std::string> words;
    const char* line;    // the first line on standard error
    const char* pointer; // the second
};

// None of the files named in the table is created here, so each error has to be found before a
// file is opened. Otherwise the exit code would be 1, as in the check after the loop.
TEST(CliUsage, UsageErrorsSayWhyOnOneLineAndPointToTheHelp) {
    // The general pointer is for errors met before a command is known. Once the command is
    // recognised, its own help is named.
    const char* const program = "Try 'tarvo-cli --help' for more.\n";
    const char* const info = "Try 'tarvo-cli info --help' for more.\n";
    const char* const frame = "Try 'tarvo-cli frame --help' for more.\n";
    const char* const save = "Try 'tarvo-cli save --help' for more.\n";
    const char* const contour = "Try 'tarvo-cli contour --help' for more.\n";
    // Two rows need care. In the "--bo\ngus" row the argument holds a real newline and escape
    // character, while the expected text holds backslash sequences, which keeps the reason on one
    // line. In the row with two inputs and "--out-dir", x/a.gif and y/a.bmp differ in folder and
    // extension, yet both lead to d/a.gif and are refused.
    const std::vector<UsageCase> cases = {
        {{}, "tarvo-cli: give a command", program},
        {{"convert", "a.gif"}, "tarvo-cli: unknown command 'convert'", program},
        {{"--verbose"}, "tarvo-cli: unknown option '--verbose'", program},
        {{"info"}, "tarvo-cli: info: give FILE", info},
        {{"info", "a.gif", "--bogus"}, "tarvo-cli: info: unknown option '--bogus'", info},
        {{"info", "a.gif", "--quiet=yes"}, "tarvo-cli: info: --quiet takes no value", info},
        {{"info", "-", "-"}, "tarvo-cli: info: standard input (-) can be read once only", info},
        {{"info", "a.gif", "--bo\ngus\x1b"}, "tarvo-cli: info: unknown option '--bo\\ngus\\x1b'", info},
        {{"frame", "a.gif", "x", "out.bmp"}, "tarvo-cli: frame: N is a frame number, not 'x'", frame},
        {{"frame", "a.gif", "1"},
         "tarvo-cli: frame: give FILE, N and OUT.bmp (or FILE... N --out-dir DIR)",
         frame},
        {{"frame", "a.gif", "1", "--out-dir"}, "tarvo-cli: frame: --out-dir needs a value", frame},
        {{"save", "a.gif", "b.gif", "--bogus"}, "tarvo-cli: save: unknown option '--bogus'", save},
        {{"save", "a.gif", "--zoom=200"},
         "tarvo-cli: save: give FILE and OUT (or FILE... --out-dir DIR)",
         save},
        {{"save", "a.gif", "b.gif", "--zoom"}, "tarvo-cli: save: --zoom needs a value", save},
        {{"save", "a.gif", "b.gif", "--zoom=120"},
         "tarvo-cli: save: --zoom takes 50, 75, 100, 150 or 200",
         save},
        {{"save", "a.gif", "b.gif", "--glass=1"}, "tarvo-cli: save: --glass takes no value", save},
        {{"save", "a.gif", "b.gif", "--size", "0x0"},
         "tarvo-cli: save: --size takes WxH, each 1 to 65535",
         save},
        {{"save", "a.gif", "b.gif", "--size=5x0"},
         "tarvo-cli: save: --size takes WxH, each 1 to 65535",
         save},
        {{"save", "a.gif", "-"}, "tarvo-cli: save: the type cannot be told from '-'; give --type", save},
        {{"save", "a.gif", "-", "--type", "script"},
         "tarvo-cli: save: a script cannot go to standard output: its numbered BMP files go beside it",
         save},
        {{"save", "a.gif", "-", "--type=gif", "--append"},
         "tarvo-cli: save: --append cannot add to standard output",
         save},
        {{"save", "x/a.gif", "y/a.bmp", "--out-dir", "d"},
         "tarvo-cli: save: 'x/a.gif' and 'y/a.bmp' would both be written to 'd/a.gif'",
         save},
        {{"save", "--out-dir=d"}, "tarvo-cli: save: give FILE... to save into 'd'", save},
        {{"save", "a.gif", "--out-dir="}, "tarvo-cli: save: --out-dir takes a folder", save},
        {{"frame", "a.gif", "1", "--out-dir", ""}, "tarvo-cli: frame: --out-dir takes a folder", frame},
        {{"contour", "a.gif"}, "tarvo-cli: contour: give FILE and OUT.dat", contour},
        {{"contour", "a.gif", "o.dat", "--current=x"},
         "tarvo-cli: contour: --current takes a frame number",
         contour},
    };
    for (const UsageCase& c : cases) {
        // The row without words leaves this empty, which runs the program with no arguments at
        // all.
        std::string words;
        for (const std::string& word : c.words)
            words += " " + Quote(word);
        const auto r = RunCommand(Cli(words));
        EXPECT_EQ(r.exitCode, 2) << words;
        // All of standard error is compared, so an extra line fails as surely as a wrong one.
        EXPECT_EQ(r.err, std::string(c.line) + "\n" + c.pointer) << words;
        EXPECT_EQ(r.out, "") << words;
    }
    // A file that does not open is a failure, not a usage error.
    EXPECT_EQ(RunCommand(Cli("info /nonexistent/a.gif")).exitCode, 1);
}

// What follows "--" is an operand however it looks; an option's value may follow "=".
TEST(CliUsage, DoubleDashEndsTheOptionsAndValuesFollowAnEqualsSign) {
    TempDir dir;
    // The BMP3: prefix sets the format, and TrueColor keeps the one-colour picture from being
    // stored with a palette. The name begins with dashes so that it looks like an option when
    // given without its folder.
    const auto made =
        RunCommand("convert -size 8x6 xc:red -type TrueColor BMP3:" + Quote(dir.File("--odd.bmp")));
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // With its folder in front, the same name no longer begins with a dash, so the commands in the
    // last loop need no "--".
    const std::string odd = dir.File("--odd.bmp");
    {
        // Changing to the folder lets the operand be literally "--odd.bmp". A full path would pass
        // even if "--" were ignored.
        const auto r = RunCommand("cd " + Quote(dir.Path().string()) + " && " +
                                  Cli("save --zoom=200 --quiet -- --odd.bmp big.bmp"));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // The picture is 8 wide, so 200 percent gives 16. This proves that the value after the
        // equals sign was used and not merely accepted.
        EXPECT_NE(RunCommand(Cli("info " + Quote(dir.File("big.bmp")))).out.find("width: 16\n"),
                  std::string::npos);
    }
    {
        const auto r =
            RunCommand("cd " + Quote(dir.Path().string()) + " && " + Cli("info --quiet -- --odd.bmp"));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("kind: bmp\n"), std::string::npos);
    }
    // Every command takes --quiet.
    for (const std::string& words : {"info " + Quote(odd) + " --quiet",
                                     "frame " + Quote(odd) + " 1 " + Quote(dir.File("f.bmp")) + " --quiet",
                                     "contour " + Quote(odd) + " " + Quote(dir.File("c.dat")) + " --quiet"}) {
        const auto r = RunCommand(Cli(words));
        // Only the usage error is ruled out. The loop asks whether --quiet is accepted, not
        // whether each command succeeds on this picture.
        EXPECT_NE(r.exitCode, 2) << words << r.err;
    }
}

// A file that cannot be opened gives an empty string and no error, which is why the caller first
// asserts that the page exists.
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
    // CMake runs the install rules of the existing build tree, and --prefix overrides the
    // configured destination, so nothing is written outside the temporary folder.
    const auto r = RunCommand(Quote(TARVO_CMAKE_COMMAND) + " --install " + Quote(TARVO_BUILD_DIR) +
                              " --prefix " + Quote(prefix.Path().string()));
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const auto program = prefix.Path() / "bin" / "tarvo-cli";
    const auto page = prefix.Path() / "share" / "man" / "man1" / "tarvo-cli.1";
    ASSERT_TRUE(std::filesystem::exists(program));
    ASSERT_TRUE(std::filesystem::exists(page));
    // This runs the installed copy by its full path, which shows that it starts from its new
    // place.
    EXPECT_EQ(
        RunCommand(Quote(program.string()) + " --version").out.rfind("tarvo-cli " TARVO_VERSION "\n", 0), 0u);

    std::string man = ReadText(page);
    EXPECT_NE(man.find(".TH TARVO-CLI 1"), std::string::npos);
    EXPECT_NE(man.find("Tarvo " TARVO_VERSION), std::string::npos);
    // Manual page source writes a literal dash as "\-". Erasing the one character at the match
    // removes the backslash, so "\-\-zoom" becomes "--zoom" and can be found as the help spells
    // it. The search resumes at the same position, now a dash.
    for (size_t at = man.find("\\-"); at != std::string::npos; at = man.find("\\-", at))
        man.erase(at, 1);
    std::set<std::string> options;
    for (const HelpCase& c : kHelpCases) {
        const std::string help = RunCommand(Cli(c.args)).out;
        // A name starts with a letter and runs over lower-case letters and dashes, so
        // "[--yes|--no]" gives "--yes" and "--no", and brackets, bars and values are left out.
        const std::regex option(R"(--[a-z][a-z-]*)");
        for (auto it = std::sregex_iterator(help.begin(), help.end(), option); it != std::sregex_iterator();
             ++it)
            options.insert(it->str());
    }
    // Without this floor, help that printed no options would leave the set empty and the loop
    // below would pass without checking anything.
    EXPECT_GT(options.size(), 20u);
    for (const std::string& option : options)
        EXPECT_NE(man.find(option), std::string::npos) << option << " is not in the manual page";
}

} // namespace
