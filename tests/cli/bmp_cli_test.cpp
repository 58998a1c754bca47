/*
 * Runs tarvo-cli as a child process on BMP files made by ImageMagick and ffmpeg, and judges it by
 * its output, its exit code and the files it writes. For each bit depth, one program outside the
 * project writes a picture, `info` describes it, `frame` writes it back, and ImageMagick decodes
 * both files for comparison. CBmpDoc then reads the same input inside the test process. The
 * CliErrors tests cover exit code 2 for bad usage, exit code 1 for files that cannot be opened or
 * written, and names beyond ASCII.
 */
#include "documents/BmpDoc.h"

#include "CliTestSupport.h"
#include "TestSupport.h"
#include "noisy_gradient_suite.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using testing_support::Cli;
using testing_support::Quote;
using testing_support::ReadFileBytes;
using testing_support::RecordingPrompt;
using testing_support::RunCommand;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

// Pixels as ImageMagick decodes them, 8-bit RGB triples from the top-left.
std::string DecodedByImageMagick(const std::string& path) {
    // `-alpha off` keeps a 32-bit picture at three bytes a pixel, which the size check and the
    // byte index in the depth test rely on.
    const auto r = RunCommand("convert " + Quote(path) + " -alpha off -depth 8 rgb:-");
    // An ASSERT cannot stand in a function that returns a value, so a failed decode still returns
    // what it printed.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

// The command holds the placeholder words IN and OUT, which the test replaces with quoted paths.
struct DepthCase {
    int depth;
    const char* tool; // the independent program that writes the file
    std::string command;
};

// A noisy gradient, written as a BMP of each depth by ImageMagick or the ffmpeg command.
using BmpFromOtherPrograms = NoisyGradientSuite<DepthCase>;

TEST_P(BmpFromOtherPrograms, OpensAndWritesBackTheSamePixels) {
    const DepthCase& c = GetParam();
    const std::string in = dir->File("in" + std::to_string(c.depth) + ".bmp");
    const std::string out = dir->File("out" + std::to_string(c.depth) + ".bmp");
    std::string command = c.command;
    // Each call replaces the first match, in upper case, so a command holds each placeholder once.
    // A prefix stays joined to its path: `BMP3:OUT` becomes `BMP3:` followed directly by the
    // quoted name.
    command.replace(command.find("IN"), 2, Quote(source));
    command.replace(command.find("OUT"), 3, Quote(in));
    const auto made = RunCommand(command);
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const auto bytes = ReadFileBytes(in);
    // 54 bytes are the 14-byte file header and the 40-byte info header. Byte 28, read next, is the
    // low byte of the bits per pixel.
    ASSERT_GE(bytes.size(), 54u);
    ASSERT_EQ(bytes[28], c.depth) << c.tool << " did not write the depth asked for";

    const auto info = RunCommand(Cli("info " + Quote(in)));
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("kind: bmp\n"), std::string::npos);
    EXPECT_NE(info.out.find("frames: 1\n"), std::string::npos);
    // A width of 37 leaves rows that need padding to four bytes at every depth but 32: 37 bits
    // take 5 bytes padded to 8, and 24-bit rows take 111 padded to 112.
    EXPECT_NE(info.out.find("width: 37\nheight: 23\n"), std::string::npos);
    // The newline is part of the match, since `depth: 1` alone would also be found in `depth: 16`.
    EXPECT_NE(info.out.find("depth: " + std::to_string(c.depth) + "\n"), std::string::npos) << info.out;

    const auto frame = RunCommand(Cli("frame " + Quote(in) + " 1 " + Quote(out)));
    ASSERT_EQ(frame.exitCode, 0) << frame.err;
    const auto written = ReadFileBytes(out);
    ASSERT_GE(written.size(), 54u);
    EXPECT_EQ(written[28], c.depth) << "the picture is written in its own depth";
    // Decoded pixels are compared, not file bytes, so the two files may differ in header or
    // palette order.
    const std::string expected = DecodedByImageMagick(in);
    // This must come before the comparison and the loop: two empty decodes would count as equal,
    // and the loop indexes up to byte 2552.
    ASSERT_EQ(expected.size(), 37u * 23u * 3u);
    EXPECT_TRUE(DecodedByImageMagick(out) == expected);

    // The document's own reading of the pixels agrees with the other program's.
    AppCounters counters;
    RecordingPrompt prompt;
    DocumentEnvironment env{counters, prompt};
    CBmpDoc doc(env);
    ASSERT_TRUE(doc.OnOpenDocument(in));
    int mismatches = 0;
    LockedFrame picture(doc.m_image);
    for (int y = 0; y < 23; ++y) {
        for (int x = 0; x < 37; ++x) {
            const ColorRef c2 = GetPixel(picture.Source(), x, y);
            // Three bytes a pixel, row by row: x = 2, y = 1 gives (37 + 2) * 3 = 117, so red,
            // green and blue are bytes 117 to 119.
            const size_t i = size_t(y * 37 + x) * 3;
            // For example, the 5-bit value 3 becomes 25 by rounding 3 * 255 / 31, but 24 by
            // repeating its high bits.
            const int tolerance = c.depth == 16 ? 1 : 0; // 5-bit channels widened by rounding or by bits
            // Plain char may be signed, so each byte goes through uint8_t; otherwise 200 could be
            // read as -56.
            if (std::abs(RedOf(c2) - uint8_t(expected[i])) > tolerance ||
                std::abs(GreenOf(c2) - uint8_t(expected[i + 1])) > tolerance ||
                std::abs(BlueOf(c2) - uint8_t(expected[i + 2])) > tolerance)
                ++mismatches;
        }
    }
    // Counting first gives one failure with a total, not up to 851 separate ones.
    EXPECT_EQ(mismatches, 0);
}

// `-compress None` keeps the palette pictures free of run-length coding. 200 colours are too many
// for 4 bits, so that case needs 8. The last argument names the tests by depth, such as `16bit`,
// so no depth may appear twice.
INSTANTIATE_TEST_SUITE_P(
    Depths, BmpFromOtherPrograms,
    ::testing::Values(
        DepthCase{1, "ImageMagick", "convert IN -monochrome -type Bilevel -compress None BMP3:OUT"},
        DepthCase{4, "ImageMagick", "convert IN -colors 16 -type Palette -compress None BMP3:OUT"},
        DepthCase{8, "ImageMagick", "convert IN -colors 200 -type Palette -compress None BMP3:OUT"},
        DepthCase{16, "ffmpeg", "ffmpeg -v error -y -i IN -pix_fmt rgb555le OUT"},
        DepthCase{24, "ImageMagick", "convert IN -type TrueColor -compress None BMP3:OUT"},
        DepthCase{32, "ffmpeg", "ffmpeg -v error -y -i IN -pix_fmt bgra OUT"}),
    [](const auto& p) { return std::to_string(p.param.depth) + "bit"; });

// Gives each test its own folder with a valid picture of a single frame. A fatal failure in SetUp
// keeps the test body from running.
class CliErrors : public ::testing::Test {
protected:
    void SetUp() override {
        good = dir.File("good.bmp");
        const auto r = RunCommand("convert -size 4x3 xc:red -type TrueColor BMP3:" + Quote(good));
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    TempDir dir;
    std::string good;
};

TEST_F(CliErrors, UsageErrorsExitTwo) {
    // In turn: no command, no file, an unknown option, a frame number that is no number, no output
    // name, and an unknown command. The file `a` is never created, yet the code must be 2, so the
    // bad option has to be noticed before a missing file is reported.
    const std::vector<std::string> usages = {"",
                                             "info",
                                             "info a --bogus",
                                             "frame " + good + " x out.bmp",
                                             "frame " + good + " 1",
                                             "explode " + good};
    for (const std::string& args : usages) {
        const auto r = RunCommand(Cli(args));
        EXPECT_EQ(r.exitCode, 2) << args;
        EXPECT_NE(r.err.find("--help' for more"), std::string::npos) << args;
    }
}

TEST_F(CliErrors, FilesThatDoNotOpenOrOutputsRefusedExitOne) {
    const std::string broken = dir.File("broken.bmp");
    // The signature is right but the header stops after five bytes, so checking for `BM` alone
    // would not refuse this file.
    WriteFileBytes(broken, {'B', 'M', 1, 2, 3});
    const std::string out = dir.File("out.bmp");
    struct Case {
        std::string args;
        std::string message;
    } cases[] = {
        {"info " + Quote(dir.File("missing.bmp")), "cannot open"},
        {"info " + Quote(broken), "cannot open"},
        {"frame " + Quote(broken) + " 1 " + Quote(out), "cannot open"},
        {"frame " + Quote(good) + " 2 " + Quote(out), "frame 2 does not exist"},
        {"frame " + Quote(good) + " 0 " + Quote(out), "frame 0 does not exist"},
        {"frame " + Quote(good) + " 1 " + Quote(dir.Path().string()), "cannot write"},
        {"frame " + Quote(good) + " 1 " + Quote(dir.File("no/such/folder/out.bmp")), "cannot write"},
    };
    for (const Case& c : cases) {
        const auto r = RunCommand(Cli(c.args));
        EXPECT_EQ(r.exitCode, 1) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    }
    // Three of the cases name this target: the broken input, and frames 2 and 0 of a picture that
    // has only frame 1.
    struct stat st {};
    EXPECT_NE(::stat(out.c_str(), &st), 0) << "nothing is written for a failed command";
}

TEST_F(CliErrors, FailedWriteKeepsTheOldFile) {
    const std::string out = dir.File("keep.bmp");
    WriteFileBytes(out, {1, 2, 3});
    const std::string command = Cli("frame " + Quote(good) + " 1 " + Quote(out));
    testing_support::CommandResult r;
    if (::geteuid() == 0) {
        // Root writes into read-only folders: the command runs as nobody, for whom the folder is root's.
        r = RunCommand("/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups " + command);
    } else {
        // Mode 0500 forbids new files in the folder but leaves the old file's own mode alone. A
        // program that opened the target in place could still overwrite it, so the expected
        // failure shows that writing needs a new file in the folder. The mode is put back before
        // any check, so that the folder can be emptied afterwards.
        ASSERT_EQ(::chmod(dir.Path().c_str(), 0500), 0);
        r = RunCommand(command);
        ::chmod(dir.Path().c_str(), 0700);
    }
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
    // The old bytes must survive, so a refused write may not even truncate the target.
    EXPECT_EQ(ReadFileBytes(out), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(CliErrors, NamesWithSpacesAndJapaneseCharacters) {
    // The name mixes kanji, half-width katakana and a space, so it passes only if quoting,
    // argument handling and file access all keep its bytes.
    const std::string named = dir.File("画像 ﾃｽﾄ.bmp");
    const auto copy = RunCommand("cp " + Quote(good) + " " + Quote(named));
    ASSERT_EQ(copy.exitCode, 0);
    const std::string out = dir.File("出力 1.bmp");
    const auto r = RunCommand(Cli("frame " + Quote(named) + " 1 " + Quote(out)));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(DecodedByImageMagick(out), DecodedByImageMagick(good));
}

} // namespace
