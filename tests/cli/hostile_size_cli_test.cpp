// Files that claim pictures far larger than they are. A GIF frame reaching outside the logical
// screen grows the picture up to 16384 pixels a side and 128 Mpx; past that the file is refused as
// a damaged one, before anything is allocated or written. A BMP header may claim up to 65535 a side
// and 256 Mpx. Frames inside the screen, or modestly outside it, open and write as before.

#include "../core/documents/gif_test_files.h"
#include "hostile_cli_support.h"

#include <gtest/gtest.h>

#include <filesystem>

using gif_test::GifBuilder;
using gif_test::ImageBlock;
using hostile::RunCli;
using testing_support::Quote;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

struct Frame {
    int left, top, width, height;
};

struct SizeCase {
    std::string name;
    std::string ext;
    int screenWidth, screenHeight; // GIF: the logical screen; BMP: the picture
    std::vector<Frame> frames;
    int bitCount; // BMP only
    bool opens;
};

void PrintTo(const SizeCase& c, std::ostream* out) {
    *out << c.name;
}

// Frames whose data is one clear code and the end: tiny files whatever size they claim.
std::vector<uint8_t> Gif(const SizeCase& c) {
    GifBuilder gif;
    gif.Screen(c.screenWidth, c.screenHeight);
    for (const Frame& f : c.frames) {
        ImageBlock image;
        image.left = f.left;
        image.top = f.top;
        image.width = f.width;
        image.height = f.height;
        gif.Control(0x04, 10).ImageWithData(image, {2, 0x00, 0x03, 0});
    }
    gif.Trailer();
    return gif.Data();
}

// A BMP file holding every byte of its pixels, all zero.
std::vector<uint8_t> Bmp(const SizeCase& c) {
    const uint64_t row = (uint64_t(c.screenWidth) * unsigned(c.bitCount) + 31) / 32 * 4;
    const uint64_t pixels = row * unsigned(c.screenHeight);
    const uint32_t table = c.bitCount <= 8 ? 4u << c.bitCount : 0;
    std::vector<uint8_t> b(54, 0);
    auto put32 = [&](size_t at, uint64_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    b.at(0) = 'B';
    b.at(1) = 'M';
    put32(2, 54 + table + pixels);
    put32(10, 54 + table);
    put32(14, 40);
    put32(18, unsigned(c.screenWidth));
    put32(22, unsigned(c.screenHeight));
    b[26] = 1;
    b[28] = uint8_t(c.bitCount);
    put32(34, pixels);
    b.resize(54 + table + pixels, 0);
    return b;
}

std::vector<SizeCase> Cases() {
    return {
        {"GifFramesInsideTheScreen", ".gif", 640, 480, {{0, 0, 640, 480}, {10, 10, 100, 50}}, 8, true},
        {"GifFrameModestlyOutside", ".gif", 8, 8, {{4, 4, 300, 200}}, 8, true},
        {"GifFrameAtTheSideLimit", ".gif", 1, 1, {{0, 0, 16384, 4}}, 8, true},
        {"GifFrameWiderThanTheLimit", ".gif", 1, 1, {{0, 0, 16385, 1}}, 8, false},
        {"GifFrameTallerThanTheLimit", ".gif", 1, 1, {{0, 0, 1, 16385}}, 8, false},
        {"GifFrameOverTheAreaLimit", ".gif", 1, 1, {{0, 0, 16384, 8193}}, 8, false},
        {"GifBombOfFourFrames",
         ".gif",
         1,
         1,
         {{0, 0, 16000, 22000}, {0, 0, 16000, 22000}, {0, 0, 16000, 22000}, {0, 0, 16000, 22000}},
         8,
         false},
        {"GifLaterFrameOverTheLimit", ".gif", 32, 32, {{0, 0, 32, 32}, {0, 0, 20000, 20000}}, 8, false},
        {"BmpAtTheSideLimit", ".bmp", 65535, 1, {}, 1, true},
        {"BmpWiderThanTheLimit", ".bmp", 65536, 1, {}, 1, false},
        {"BmpTallerThanTheLimit", ".bmp", 1, 65536, {}, 1, false},
    };
}

class ClaimedSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ClaimedSize, OpensWithinTheLimitsAndIsRefusedPastThem) {
    const SizeCase& c = GetParam();
    TempDir dir;
    const std::string in = dir.File("in" + c.ext);
    const auto bytes = c.ext == ".gif" ? Gif(c) : Bmp(c);
    WriteFileBytes(in, bytes);
    const std::string frame = dir.File("frame.bmp");
    const std::string saved = dir.File("saved.bmp");
    const auto f = RunCli("frame " + Quote(in) + " 1 " + Quote(frame));
    const auto s = RunCli("save " + Quote(in) + " " + Quote(saved));
    if (c.opens) {
        EXPECT_EQ(f.exitCode, 0) << f.err;
        EXPECT_EQ(s.exitCode, 0) << s.err;
        EXPECT_TRUE(std::filesystem::exists(frame));
        return;
    }
    for (const auto* r : {&f, &s}) {
        EXPECT_EQ(r->exitCode, 1) << r->err;
        EXPECT_NE(r->err.find("cannot open the file"), std::string::npos) << r->err;
        EXPECT_NE(r->err.find("too large"), std::string::npos) << r->err;
    }
    EXPECT_EQ(hostile::EntriesOf(dir.Path()), std::vector<std::string>{"in" + c.ext})
        << "something was written";
}

INSTANTIATE_TEST_SUITE_P(Claims, ClaimedSize, ::testing::ValuesIn(Cases()),
                         [](const auto& param) { return param.param.name; });

} // namespace
