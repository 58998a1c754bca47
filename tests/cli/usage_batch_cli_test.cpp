// Several files in one call: each failure reported on one line with its file, the others done,
// exit 1 if any failed.

#include "CliTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

using testing_support::Cli;
using testing_support::Quote;
using testing_support::RunCommand;
using testing_support::TempDir;

namespace {

class BatchCli : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(dir.File("in"));
        // The commands are chained with &&, so the first failure stops the rest and its exit code
        // is the one checked below.
        const auto made = RunCommand(
            "ffmpeg -v error -y -f lavfi -i testsrc=size=16x12:rate=10 -frames:v 2 " +
            Quote(dir.File("src.gif")) + " && " +
            Cli("save " + Quote(dir.File("src.gif")) + " " + Quote(dir.File("in/a.gif"))) + " && " +
            Cli("save " + Quote(dir.File("src.gif")) + " " + Quote(dir.File("in/c.gif")) + " --zoom 200"));
        ASSERT_EQ(made.exitCode, 0) << made.err;
        // The bad one sorts between the good ones: a whole header and colour table, then a byte
        // that starts no block.
        std::string broken("GIF89a\x10\x00\x0c\x00\xf7\x00\x00", 13);
        // The 13 bytes are the signature (6) and the screen description (7), which announces a
        // table of 256 colours; 256 x 3 gives the 768 zeros. The length is passed explicitly above
        // because the literal holds zero bytes, which would otherwise end the string early.
        broken += std::string(768, '\0') + "\x99";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a command reads it.
        std::ofstream(dir.File("in/b.gif"), std::ios::binary) << broken;
    }
    std::string Files() const {
        return Quote(dir.File("in/a.gif")) + " " + Quote(dir.File("in/b.gif")) + " " +
               Quote(dir.File("in/c.gif"));
    }
    TempDir dir;
};

TEST_F(BatchCli, SaveIntoAFolderGoesOnPastTheBadFile) {
    for (const char* type : {"gif", "bmp", "script"}) {
        const std::string out = dir.File(std::string("out-") + type);
        std::filesystem::create_directory(out);
        const auto r = RunCommand(
            Cli("save " + Files() + " --out-dir " + Quote(out) + " --type=" + type + " --zoom 50"));
        EXPECT_EQ(r.exitCode, 1) << type << r.err;
        // The script type is the one whose extension differs from its name.
        const std::string ext = std::string(type) == "script" ? ".txt" : std::string(".") + type;
        EXPECT_TRUE(std::filesystem::exists(out + "/a" + ext)) << type;
        EXPECT_TRUE(std::filesystem::exists(out + "/c" + ext)) << type;
        EXPECT_FALSE(std::filesystem::exists(out + "/b" + ext)) << type;
        // One line, naming the bad file.
        EXPECT_EQ(r.err.rfind(
                      "tarvo-cli: " + dir.File("in/b.gif") + ": cannot open the file as a gif document: ", 0),
                  0u)
            << r.err;
        // Together with the prefix check above, a single line end shows that the good files added
        // no message of their own.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // The outputs are those of single saves.
    const auto wide = RunCommand(Cli("info " + Quote(dir.File("out-gif/c.gif"))));
    // The 32 pixels of c.gif at 50 percent give 16. The line end in the pattern keeps a width such
    // as 160 from matching.
    EXPECT_NE(wide.out.find("width: 16\n"), std::string::npos) << wide.out;
}

TEST_F(BatchCli, InfoAndFrameOfSeveralFiles) {
    const auto info = RunCommand(Cli("info " + Files()));
    EXPECT_EQ(info.exitCode, 1);
    const std::string a = "file: " + dir.File("in/a.gif") + "\nkind: gif\nframes: 2\nwidth: 16\n";
    // The bad file still gets its heading, but a blank line follows at once in place of the
    // properties.
    const std::string b = "file: " + dir.File("in/b.gif") + "\n\n";
    const std::string c = "file: " + dir.File("in/c.gif") + "\nkind: gif\nframes: 2\nwidth: 32\n";
    EXPECT_EQ(info.out.find(a), 0u) << info.out;
    EXPECT_NE(info.out.find(b), std::string::npos) << info.out;
    EXPECT_NE(info.out.find(c), std::string::npos) << info.out;
    EXPECT_EQ(std::count(info.err.begin(), info.err.end(), '\n'), 1) << info.err;

    // The same command without the bad file exits with 0, so the 1 above is due to b.gif.
    const auto good =
        RunCommand(Cli("info " + Quote(dir.File("in/a.gif")) + " " + Quote(dir.File("in/c.gif"))));
    EXPECT_EQ(good.exitCode, 0) << good.err;

    const std::string out = dir.File("frames");
    std::filesystem::create_directory(out);
    const auto frame = RunCommand(Cli("frame " + Files() + " 1 --out-dir " + Quote(out)));
    EXPECT_EQ(frame.exitCode, 1);
    EXPECT_TRUE(std::filesystem::exists(out + "/a.bmp"));
    EXPECT_TRUE(std::filesystem::exists(out + "/c.bmp"));
    EXPECT_FALSE(std::filesystem::exists(out + "/b.bmp"));
    EXPECT_NE(RunCommand(Cli("info " + Quote(out + "/c.bmp"))).out.find("width: 32\n"), std::string::npos);
    // A frame beyond a file's end names the file.
    const auto beyond =
        RunCommand(Cli("frame " + Quote(dir.File("in/a.gif")) + " 3 --out-dir " + Quote(out)));
    EXPECT_EQ(beyond.exitCode, 1);
    // The whole error text is compared, so an extra line would fail the test too.
    EXPECT_EQ(beyond.err,
              "tarvo-cli: " + dir.File("in/a.gif") + ": frame 3 does not exist (the file has 2 frames)\n");
}

} // namespace
