// Appends onto targets that are no whole GIF: a text file and a GIF whose header claims a huge
// screen (with --optimize, whose screen is sized from the old file), and GIFs without their trailer,
// with bytes behind it or cut inside a block. Each is refused with the reason and left as it was,
// within a memory limit far below what the header claims; a whole GIF gets the new frames behind
// its old bytes.

#include "../core/documents/gif_test_files.h"
#include "CliTestSupport.h"
#include "GiflibFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

using gif_test::GifBuilder;
using gif_test::ImageBlock;
using testing_support::Cli;
using testing_support::Quote;
using testing_support::ReadFileBytes;
using testing_support::RunCommand;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

// A GIF of one 8 x 6 frame over its whole screen (or the screen given), with its trailer or not.
std::vector<uint8_t> SmallGif(int screenWidth = 8, int screenHeight = 6, bool trailer = true) {
    ImageBlock image;
    image.width = 8;
    image.height = 6;
    for (int i = 0; i < 48; ++i)
        image.pixels.push_back(uint8_t(i * 5));
    GifBuilder gif;
    gif.Screen(screenWidth, screenHeight).Control(0x04, 10).Image(image);
    if (trailer)
        gif.Trailer();
    return gif.Data();
}

struct Target {
    std::string name;
    std::vector<uint8_t> bytes;
    std::string reason; // in the message
};

std::vector<Target> Targets() {
    const std::vector<uint8_t> whole = SmallGif();
    std::vector<uint8_t> text;
    while (text.size() < 1200) {
        const std::string line = "plain text, not a picture at all\n";
        text.insert(text.end(), line.begin(), line.end());
    }
    std::vector<uint8_t> behind = whole;
    for (char c : std::string("trailing junk"))
        behind.push_back(uint8_t(c));
    std::vector<uint8_t> twoTrailers = whole;
    twoTrailers.push_back(0x3B);
    return {
        {"text", text, "not a GIF file"},
        {"huge screen", SmallGif(30000, 30000), "too large"},
        {"no trailer", SmallGif(8, 6, false), "ends early"},
        {"bytes behind the trailer", behind, "13 bytes follow the GIF trailer"},
        {"a second trailer", twoTrailers, "1 bytes follow the GIF trailer"},
        {"cut inside the image data", std::vector<uint8_t>(whole.begin(), whole.end() - 6), "ends early"},
        {"cut inside the control block", std::vector<uint8_t>(whole.begin(), whole.begin() + 13 + 768 + 5),
         "ends early"},
    };
}

void PrintTo(const Target& target, std::ostream* out) {
    *out << target.name;
}

class AppendTarget : public ::testing::TestWithParam<Target> {};

TEST_P(AppendTarget, IsRefusedWithTheReasonAndLeftAsItWas) {
    TempDir dir;
    const std::string in = dir.File("in.gif");
    WriteFileBytes(in, SmallGif());
    const std::string target = dir.File("target.gif");
    WriteFileBytes(target, GetParam().bytes);
    for (const std::string options : {"", " --optimize", " --optimize --palette quality-local:64"}) {
        SCOPED_TRACE(options);
        // Far below the 3.6 GB a 30000 x 30000 screen takes (AddressSanitizer needs more address
        // space than that for itself).
#if defined(__SANITIZE_ADDRESS__)
        const std::string limit;
#else
        const std::string limit = "ulimit -v 1000000; ";
#endif
        const auto r =
            RunCommand(limit + Cli("save " + Quote(in) + " " + Quote(target) + " --append" + options));
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find(GetParam().reason), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("left as it was"), std::string::npos) << r.err;
        EXPECT_TRUE(ReadFileBytes(target) == GetParam().bytes) << "the target changed";
    }
}

std::string TargetName(const ::testing::TestParamInfo<Target>& info) {
    std::string name;
    for (char c : info.param.name)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Hostile, AppendTarget, ::testing::ValuesIn(Targets()), TargetName);

// A whole GIF keeps every old byte but its trailer, which the new frame follows.
TEST(AppendTarget, AWholeGifIsContinuedBehindItsOldBytes) {
    TempDir dir;
    const std::string in = dir.File("in.gif");
    WriteFileBytes(in, SmallGif());
    const std::string target = dir.File("target.gif");
    const std::vector<uint8_t> old = SmallGif();
    for (const std::string options : {"", " --optimize"}) {
        SCOPED_TRACE(options);
        WriteFileBytes(target, old);
        const auto r =
            RunCommand(Cli("save " + Quote(in) + " " + Quote(target) + " --append --invert" + options));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<uint8_t> now = ReadFileBytes(target);
        ASSERT_GT(now.size(), old.size());
        EXPECT_TRUE(std::equal(old.begin(), old.end() - 1, now.begin())) << "an old byte changed";
        EXPECT_EQ(now.back(), 0x3B);
        const auto decoded = testing_support::ReadWithGiflib(target);
        ASSERT_TRUE(decoded.ok) << decoded.error;
        EXPECT_EQ(decoded.frames.size(), 2u);
    }
}

} // namespace
