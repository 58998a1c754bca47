// Messages: one line for each failure, naming the file with its control characters escaped; the
// program's Japanese texts only under a Japanese locale.

#include "CliTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

using testing_support::Cli;
using testing_support::Quote;
using testing_support::RunCommand;
using testing_support::TempDir;

namespace {

// The locale variables as the case sets them, the others unset.
std::string WithLocale(const std::string& variables, const std::string& command) {
    // The unsetting comes first, so the locale of whoever runs the tests cannot decide the result.
    // An empty list of variables leaves the command with none of the three.
    return "env -u LC_ALL -u LC_MESSAGES -u LANG " + variables + " " + command;
}

bool HasNonAscii(const std::string& text) {
    // Plain char may be signed, and a byte such as 0xE3 would then be negative and compare as less
    // than 0x80. The cast prevents that.
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

int Lines(const std::string& text) {
    // Newlines are counted, so a last line without one is not included: "a\nb" counts as 1.
    return int(std::count(text.begin(), text.end(), '\n'));
}

// Each test gets a fresh folder with three inputs: a GIF that is refused for its colour table, a
// text file under a GIF name, and a BMP that opens.
class MessagesCli : public ::testing::Test {
protected:
    void SetUp() override {
        small = dir.File("small.gif");
        notGif = dir.File("text.gif");
        good = dir.File("good.bmp");
        const auto made =
            RunCommand("convert -size 8x6 xc:red " + Quote(small) + " && convert -size 8x6 xc:blue " +
                       "-type TrueColor BMP3:" + Quote(good));
        ASSERT_EQ(made.exitCode, 0) << made.err;
        // The text is 37 bytes, more than the 13 of a GIF header and screen descriptor, so the
        // file is refused for its content and not its length. The unnamed stream closes at the end
        // of the statement, before any command reads the file.
        std::ofstream(notGif) << "plain text, longer than a GIF header\n";
    }
    TempDir dir;
    std::string small;
    std::string notGif;
    std::string good;
};

TEST_F(MessagesCli, JapaneseTextsOnlyUnderAJapaneseLocale) {
    struct Case {
        const char* variables;
        bool japanese;
    };
    // LC_ALL outranks LC_MESSAGES, which outranks LANG. So Japanese in LC_MESSAGES wins over
    // LANG=C but loses to LC_ALL=C.
    const Case cases[] = {
        {"LANG=C.UTF-8", false},
        {"", false},
        {"LANG=en_GB.UTF-8", false},
        {"LANG=ja_JP.UTF-8", true},
        {"LANG=C LC_MESSAGES=ja_JP.UTF-8", true},
        {"LC_ALL=C LC_MESSAGES=ja_JP.UTF-8", false},
        {"LC_ALL=ja_JP.UTF-8 LANG=C", true},
    };
    for (const Case& c : cases) {
        const auto notOpened = RunCommand(WithLocale(c.variables, Cli("info " + Quote(notGif))));
        EXPECT_EQ(notOpened.exitCode, 1);
        // This English line is expected under each locale. A Japanese locale puts one more line
        // before it.
        const std::string failure =
            "tarvo-cli: " + notGif + ": cannot open the file as a gif document: not a GIF file\n";
        if (c.japanese) {
            EXPECT_EQ(notOpened.err, "tarvo-cli: " + notGif + ": ファイルが開けません\n" + failure)
                << c.variables;
        } else {
            EXPECT_EQ(notOpened.err, failure) << c.variables;
        }
        const auto refused = RunCommand(WithLocale(c.variables, Cli("info " + Quote(small))));
        EXPECT_EQ(refused.exitCode, 1);
        // The message contains the path, so this holds only while the temporary folder's own name
        // is plain ASCII.
        EXPECT_EQ(HasNonAscii(refused.err), c.japanese) << c.variables << "\n" << refused.err;
        EXPECT_NE(refused.err.find(small + ": cannot open the file as a gif document: not a GIF of 256"),
                  std::string::npos)
            << refused.err;
        // Reading and writing the same file must be refused. Unlike the failed open above, this
        // gives one line in either language.
        const auto same = RunCommand(WithLocale(c.variables, Cli("save " + Quote(good) + " " + Quote(good))));
        EXPECT_EQ(same.exitCode, 1);
        EXPECT_EQ(Lines(same.err), 1) << same.err;
        EXPECT_EQ(same.err.rfind("tarvo-cli: " + good + ": ", 0), 0u) << same.err;
        if (!c.japanese) {
            EXPECT_EQ(same.err,
                      "tarvo-cli: " + good + ": the output is the file being read; give another name\n");
        }
        EXPECT_EQ(HasNonAscii(same.err), c.japanese) << same.err;
    }
}

TEST_F(MessagesCli, ControlCharactersInNamesAreEscaped) {
    // The file is never created, so the command fails on the name alone. The hex escape ends at
    // the bracket, which is no hex digit.
    const std::string odd = dir.File("a\nb\tc\x1b[31m.gif");
    const std::string shown = dir.File("a\\nb\\tc\\x1b[31m.gif");
    const auto info = RunCommand(Cli("info " + Quote(odd)));
    EXPECT_EQ(info.exitCode, 1);
    EXPECT_EQ(info.err,
              "tarvo-cli: " + shown + ": cannot open the file as a gif document: no such file or folder\n");
    // Here the input opens and the output's folder is missing, so the escaping is checked on the
    // writing side too.
    const auto save = RunCommand(Cli("save " + Quote(good) + " " + Quote(dir.File("no\rsuch/x.gif"))));
    EXPECT_EQ(save.exitCode, 1);
    EXPECT_EQ(Lines(save.err), 1) << save.err;
    EXPECT_NE(save.err.find(dir.File("no\\rsuch/x.gif")), std::string::npos) << save.err;
    EXPECT_EQ(save.err.find('\r'), std::string::npos);
}

} // namespace
