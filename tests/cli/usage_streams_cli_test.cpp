// "-" as a file name: standard input for GIF, BMP and script documents, standard output for GIF
// and BMP files, through real pipes; refused with the reason where it cannot work.

#include "CliTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using testing_support::Cli;
using testing_support::Quote;
using testing_support::RunCommand;
using testing_support::TempDir;

namespace {

std::string ReadBytes(const std::string& path) {
    const std::vector<uint8_t> bytes = testing_support::ReadFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

class StreamsCli : public ::testing::Test {
protected:
    void SetUp() override {
        bmp = dir.File("pic.bmp");
        gif = dir.File("pic.gif");
        // Three frames, so that a frame and the whole animation differ.
        const auto made = RunCommand("convert -size 12x8 xc:red -type TrueColor BMP3:" + Quote(bmp) + " && " +
                                     "ffmpeg -v error -y -f lavfi -i testsrc=size=12x8:rate=10 -frames:v 3 " +
                                     Quote(dir.File("three.gif")) + " && " +
                                     Cli("save " + Quote(dir.File("three.gif")) + " " + Quote(gif)));
        ASSERT_EQ(made.exitCode, 0) << made.err;
    }
    std::string In(const std::string& command) const {
        return "cd " + Quote(dir.Path().string()) + " && " + command;
    }
    TempDir dir;
    std::string bmp;
    std::string gif;
};

// A GIF and a BMP piped through: the same bytes as the save to a file.
TEST_F(StreamsCli, GifAndBmpGoThroughPipesAsThroughFiles) {
    struct Case {
        const char* input;
        const char* type;
        const char* ext;
    };
    for (const Case& c : {Case{"pic.gif", "gif", ".gif"}, Case{"pic.gif", "bmp", ".bmp"},
                          Case{"pic.bmp", "gif", ".gif"}, Case{"pic.bmp", "bmp8", ".bmp"}}) {
        const std::string file = dir.File(std::string("file-") + c.type + c.ext);
        const auto toFile = RunCommand(Cli("save " + Quote(dir.File(c.input)) + " " + Quote(file) +
                                           " --type " + c.type + " --zoom 150"));
        ASSERT_EQ(toFile.exitCode, 0) << toFile.err;
        const auto piped = RunCommand(
            In("cat " + Quote(c.input) + " | " + Cli(std::string("save - - --zoom=150 --type ") + c.type)));
        EXPECT_EQ(piped.exitCode, 0) << c.input << " " << c.type << ": " << piped.err;
        EXPECT_EQ(piped.err, "");
        EXPECT_EQ(piped.out, ReadBytes(file)) << c.input << " " << c.type;
    }
    // Output of one command is the input of the next; no file named "-" appears.
    const auto chain = RunCommand(In(Cli("save pic.gif - --type gif --frames 2-3") + " | " + Cli("info -")));
    EXPECT_EQ(chain.exitCode, 0) << chain.err;
    EXPECT_NE(chain.out.find("kind: gif\nframes: 2\n"), std::string::npos) << chain.out;
    const auto frame = RunCommand(In(Cli("frame pic.gif 2 -") + " | " + Cli("info -")));
    EXPECT_EQ(frame.exitCode, 0) << frame.err;
    EXPECT_NE(frame.out.find("kind: bmp\n"), std::string::npos) << frame.out;
    EXPECT_EQ(frame.out.find("left:"), std::string::npos) << "standard output holds the picture alone";
    EXPECT_FALSE(std::filesystem::exists(dir.File("-")));
}

// A script read from standard input names its pictures relative to the current folder, and
// leaves no copy behind.
TEST_F(StreamsCli, ScriptFromStandardInputFindsItsPicturesInTheCurrentFolder) {
    std::ofstream(dir.File("anim.txt"), std::ios::binary)
        << "10 START pic.bmp 100\r\n20 SHOW pic.bmp 100\r\n";
    const auto r = RunCommand(In(Cli("info - < anim.txt")));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("kind: script\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("width: 12\n"), std::string::npos) << r.out;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".tarvo-stdin"), std::string::npos) << entry.path();
}

// Where standard input or output cannot serve, one line says why.
TEST_F(StreamsCli, WhatCannotUseAStreamIsRefusedWithTheReason) {
    struct Case {
        std::string command;
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        {"printf 'movie\\0bytes' | " + Cli("info -"), 1,
         "tarvo-cli: standard input: it is neither a GIF, a BMP nor a script; give a movie by its file "
         "name\n"},
        {Cli("info - < /dev/null"), 1, "tarvo-cli: standard input: it is empty\n"},
        {Cli("save pic.gif - --type script"), 2,
         "tarvo-cli: save: a script cannot go to standard output: its numbered BMP files go beside it\n"
         "Try 'tarvo-cli save --help' for more.\n"},
        {Cli("save pic.gif - --type gif --append"), 2,
         "tarvo-cli: save: --append cannot add to standard output\nTry 'tarvo-cli save --help' for more.\n"},
    };
    for (const Case& c : cases) {
        const auto r = RunCommand(In(c.command));
        EXPECT_EQ(r.exitCode, c.exitCode) << c.command;
        EXPECT_EQ(r.err, c.message) << c.command;
        EXPECT_EQ(r.out, "") << c.command;
    }
    // A GIF is not written onto a terminal (script(1) gives the command one).
    const auto terminal =
        RunCommand(In("script -qec " + Quote(Cli("save pic.gif - --type gif")) + " /dev/null"));
    EXPECT_EQ(terminal.exitCode, 1) << terminal.out;
    EXPECT_NE(
        terminal.out.find("tarvo-cli: standard output: cannot write the file: standard output is a terminal"),
        std::string::npos)
        << terminal.out;
    EXPECT_EQ(terminal.out.find("GIF89a"), std::string::npos);
}

} // namespace
