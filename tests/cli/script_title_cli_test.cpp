// The title of a script export goes into every SHOW line as part of one word: a title that the script
// reader would split (a blank, a line end that would start a line of its own) or cut (longer than a
// word may be) is refused, naming the character, and nothing is written.

#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using testing_support::Cli;
using testing_support::Quote;
using testing_support::RunCommand;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

struct TitleCase {
    std::string title;
    std::string said;
};

void PrintTo(const TitleCase& c, std::ostream* out) {
    *out << testing::PrintToString(c.title);
}

class ScriptTitle : public ::testing::TestWithParam<TitleCase> {};

TEST_P(ScriptTitle, ThatTheScriptCannotHoldIsRefused) {
    TempDir dir;
    const std::string in = dir.File(GetParam().title + ".gif");
    const auto made =
        RunCommand("ffmpeg -v error -y -f lavfi -i testsrc2=size=8x6:rate=10 -frames:v 2 " + Quote(in));
    ASSERT_EQ(made.exitCode, 0) << made.err;
    fs::create_directory(dir.Path() / "out");
    for (const std::string options : {"", " --append"}) {
        SCOPED_TRACE(options);
        const auto r = RunCommand(Cli("save " + Quote(in) + " " + Quote(dir.File("out/out.txt")) + options));
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find(GetParam().said), std::string::npos) << r.err;
        EXPECT_TRUE(fs::is_empty(dir.Path() / "out")) << "something was written";
    }
}

INSTANTIATE_TEST_SUITE_P(Titles, ScriptTitle,
                         ::testing::Values(TitleCase{"a b", "書けない文字「空白 (U+0020)」"},
                                           TitleCase{"x\r\n40 SHOW other", "書けない文字「復帰 (U+000D)」"},
                                           TitleCase{"line\nend", "書けない文字「改行 (U+000A)」"},
                                           TitleCase{"tab\there", "書けない文字「タブ (U+0009)」"},
                                           TitleCase{std::string(249, 'n'), "タイトルが長過ぎるため"}));

} // namespace
