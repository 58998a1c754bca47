// Movies with a display matrix (phones store an upright movie on its side) are shown, given and saved
// turned as the ffmpeg command turns them: quarter turns and mirrors, the size following.

#include "CliTestSupport.h"
#include "GiflibFiles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using testing_support::Cli;
using testing_support::Quote;
using testing_support::ReadFileBytes;
using testing_support::RunCommand;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

// The picture of an image file as red, green, blue bytes from the top left, as ImageMagick reads it.
std::string RgbOf(const std::string& path) {
    const auto r = RunCommand("convert " + Quote(path) + " -alpha off -depth 8 rgb:-");
    return r.exitCode == 0 ? r.out : std::string();
}

int InfoValue(const std::string& out, const std::string& key) {
    const size_t at = out.find("\n" + key + ": ");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + key.size() + 3);
}

// The movie with the track header's matrix replaced: a b / c d in the rotation part, no shift.
std::vector<uint8_t> WithMatrix(std::vector<uint8_t> mp4, int a, int b, int c, int d) {
    const std::string tkhd = "tkhd";
    auto at = std::search(mp4.begin(), mp4.end(), tkhd.begin(), tkhd.end());
    if (at == mp4.end() || at[4] != 0) // version 0: the matrix 40 bytes behind the name
        return {};
    const int32_t matrix[9] = {a * 65536, b * 65536, 0, c * 65536, d * 65536, 0, 0, 0, 1 << 30};
    uint8_t* to = &*at + 4 + 40;
    for (int32_t value : matrix) {
        const auto bits = uint32_t(value);
        for (int shift = 24; shift >= 0; shift -= 8)
            *to++ = uint8_t(bits >> shift);
    }
    return mp4;
}

TEST(MovieRotation, FramesAndSavesAreTurnedAsTheFfmpegCommandTurnsThem) {
    TempDir dir;
    // 64 x 48 with nothing symmetric in it, stored unturned.
    const std::string plain = dir.File("plain.mp4");
    const auto made =
        RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=10:duration=0.3 "
                   "-c:v libx264 -pix_fmt yuv420p " +
                   Quote(plain));
    ASSERT_EQ(made.exitCode, 0) << made.err;

    struct Case {
        std::string name;
        std::string metadata; // a rotation the ffmpeg command writes, else the matrix below
        int a, b, c, d;
        bool turned; // width and height exchanged
    };
    const Case cases[] = {
        {"rotate90", "rotate=90", 0, 0, 0, 0, true},   {"rotate180", "rotate=180", 0, 0, 0, 0, false},
        {"rotate270", "rotate=270", 0, 0, 0, 0, true}, {"mirrored", "", -1, 0, 0, 1, false},
        {"upside-down", "", 1, 0, 0, -1, false},       {"transposed", "", 0, 1, 1, 0, true},
        {"transposed-back", "", 0, -1, -1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string movie = dir.File(c.name + ".mp4");
        if (!c.metadata.empty()) {
            const auto remuxed = RunCommand("ffmpeg -nostdin -v error -y -i " + Quote(plain) +
                                            " -c copy -metadata:s:v:0 " + c.metadata + " " + Quote(movie));
            ASSERT_EQ(remuxed.exitCode, 0) << remuxed.err;
        } else {
            const std::vector<uint8_t> bytes = WithMatrix(ReadFileBytes(plain), c.a, c.b, c.c, c.d);
            ASSERT_FALSE(bytes.empty());
            WriteFileBytes(movie, bytes);
        }
        const int width = c.turned ? 48 : 64;
        const int height = c.turned ? 64 : 48;

        const auto info = RunCommand(Cli("info " + Quote(movie)));
        ASSERT_EQ(info.exitCode, 0) << info.err;
        EXPECT_EQ(InfoValue(info.out, "width"), width) << info.out;
        EXPECT_EQ(InfoValue(info.out, "height"), height) << info.out;

        const std::string ours = dir.File(c.name + ".bmp");
        const std::string theirs = dir.File(c.name + "-ffmpeg.bmp");
        const auto frame = RunCommand(Cli("frame " + Quote(movie) + " 2 " + Quote(ours)));
        ASSERT_EQ(frame.exitCode, 0) << frame.err;
        const auto reference =
            RunCommand("ffmpeg -nostdin -v error -y -i " + Quote(movie) +
                       " -vf 'select=eq(n\\,1)' -frames:v 1 -pix_fmt bgra " + Quote(theirs));
        ASSERT_EQ(reference.exitCode, 0) << reference.err;
        const std::string got = RgbOf(ours);
        const std::string want = RgbOf(theirs);
        ASSERT_EQ(got.size(), size_t(width) * size_t(height) * 3);
        ASSERT_EQ(want.size(), got.size());
        int worst = 0;
        for (size_t i = 0; i < got.size(); ++i)
            worst = std::max(worst, std::abs(int(uint8_t(got[i])) - int(uint8_t(want[i]))));
        EXPECT_LE(worst, 4);

        const std::string gif = dir.File(c.name + ".gif");
        const auto saved = RunCommand(Cli("save " + Quote(movie) + " " + Quote(gif)));
        ASSERT_EQ(saved.exitCode, 0) << saved.err;
        const auto oracle = testing_support::ReadWithGiflib(gif);
        ASSERT_TRUE(oracle.ok) << oracle.error;
        EXPECT_EQ(oracle.screenWidth, width);
        EXPECT_EQ(oracle.screenHeight, height);
    }
}

} // namespace
