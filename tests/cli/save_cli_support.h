#pragma once

// What the save command tests share: running tarvo-cli, making inputs with the ffmpeg command, the
// pictures that a save is meant to write (computed here from the source as decoded by giflib or
// ImageMagick), and the readings of the written files by giflib, ImageMagick and the ffmpeg command.

#include "CliTestSupport.h"
#include "GiflibFiles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace save_test {

using testing_support::Quote;
using testing_support::RunCommand;

using testing_support::Cli;

// An RGB picture, top row first.
struct Rgb {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> data;
    uint32_t At(int x, int y) const {
        const uint8_t* p = &data[(size_t(y) * size_t(width) + size_t(x)) * 3];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

inline Rgb RgbOfFrame(const testing_support::GiflibFrame& frame) {
    return Rgb{frame.width, frame.height, testing_support::RgbOf(frame)};
}

// A picture as ImageMagick decodes it.
inline Rgb DecodedByImageMagick(const std::string& path, int width, int height) {
    const auto r = RunCommand("convert " + Quote(path) + " -alpha off -depth 8 rgb:-");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return Rgb{width, height, std::vector<uint8_t>(r.out.begin(), r.out.end())};
}

inline std::vector<RgbQuad> StandardPalette() {
    std::vector<RgbQuad> p(256);
    for (int i = 0; i < 256; ++i)
        p[size_t(i)] = RgbQuad{uint8_t(64 * (i / 64)), uint8_t(32 * (i / 8 % 8)), uint8_t(32 * (i % 8)), 0};
    return p;
}

inline std::vector<RgbQuad> MonoPalette() {
    std::vector<RgbQuad> p(256);
    for (int i = 0; i < 256; ++i)
        p[size_t(i)] = RgbQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    return p;
}

// The nearest entry by squared distance, the lowest index on a tie.
inline int Nearest(const std::vector<RgbQuad>& palette, uint32_t c) {
    int best = 0, bestDistance = 1 << 30;
    for (size_t i = 0; i < palette.size(); ++i) {
        const int dr = int(c >> 16) - palette[i].rgbRed, dg = int(c >> 8 & 255) - palette[i].rgbGreen,
                  db = int(c & 255) - palette[i].rgbBlue;
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = int(i);
        }
    }
    return best;
}

struct Look {
    int adjust[3] = {0, 0, 0};
    bool invert = false;
    bool glass = false;
};

// The colour an entry is written with: adjusted, clamped, then inverted.
inline uint32_t WrittenColour(const RgbQuad& e, const Look& look) {
    int c[3] = {e.rgbRed + look.adjust[0], e.rgbGreen + look.adjust[1], e.rgbBlue + look.adjust[2]};
    uint32_t out = 0;
    for (int& v : c) {
        v = std::clamp(v, 0, 255);
        out = out << 8 | uint32_t(look.invert ? 255 - v : v);
    }
    return out;
}

// The glass effect's source position on one axis: whole tiles of 8 mirrored.
inline int GlassFrom(int v, int size) {
    const int tile = v / 8 * 8;
    return tile + 8 <= size ? tile + 7 - (v - tile) : v;
}

// The picture a save writes from a source picture at the given size: each pixel taken nearest
// neighbour, mapped to the nearest palette entry, written with that entry's adjusted (inverted)
// colour, and moved by the glass effect.
inline Rgb Expected(const Rgb& source, int width, int height, const std::vector<RgbQuad>& palette,
                    const Look& look) {
    Rgb out{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 3)};
    std::vector<int> cache(1 << 24, -1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int gx = look.glass ? GlassFrom(x, width) : x, gy = look.glass ? GlassFrom(y, height) : y;
            const uint32_t c =
                source.At(int(int64_t(gx) * source.width / width), int(int64_t(gy) * source.height / height));
            int& index = cache[c];
            if (index < 0)
                index = Nearest(palette, c);
            const uint32_t w = WrittenColour(palette[size_t(index)], look);
            uint8_t* p = &out.data[(size_t(y) * size_t(width) + size_t(x)) * 3];
            p[0] = uint8_t(w >> 16);
            p[1] = uint8_t(w >> 8);
            p[2] = uint8_t(w);
        }
    return out;
}

// How many pixels differ; the first one is described.
inline int Mismatches(const Rgb& actual, const Rgb& expected, std::string& first) {
    if (actual.width != expected.width || actual.height != expected.height ||
        actual.data.size() != expected.data.size()) {
        first = "size " + std::to_string(actual.width) + "x" + std::to_string(actual.height) + " (" +
                std::to_string(actual.data.size()) + " bytes), expected " + std::to_string(expected.width) +
                "x" + std::to_string(expected.height);
        return -1;
    }
    int count = 0;
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x)
            if (actual.At(x, y) != expected.At(x, y) && count++ == 0) {
                std::ostringstream s;
                s << "at " << x << "," << y << ": " << std::hex << actual.At(x, y) << " instead of "
                  << expected.At(x, y);
                first = s.str();
            }
    return count;
}

// The screens of an animation as ImageMagick and the ffmpeg command composite them.
inline std::vector<Rgb> SplitFrames(const std::string& bytes, int width, int height) {
    std::vector<Rgb> frames;
    const size_t size = size_t(width) * size_t(height) * 3;
    for (size_t at = 0; size && at + size <= bytes.size(); at += size)
        frames.push_back(
            Rgb{width, height,
                std::vector<uint8_t>(bytes.begin() + ptrdiff_t(at), bytes.begin() + ptrdiff_t(at + size))});
    return frames;
}

inline std::vector<Rgb> ScreensByFfmpeg(const std::string& path, int width, int height) {
    const auto r = RunCommand("ffmpeg -v error -i " + Quote(path) +
                              " -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return SplitFrames(r.out, width, height);
}

inline std::vector<Rgb> ScreensByImageMagick(const std::string& path, int width, int height) {
    const auto r = RunCommand("convert " + Quote(path) + " -coalesce -alpha off -depth 8 rgb:-");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return SplitFrames(r.out, width, height);
}

// Delays in hundredths of a second, as each program reads them.
inline std::vector<int> DelaysByImageMagick(const std::string& path) {
    const auto r = RunCommand("identify -format '%T\\n' " + Quote(path));
    std::vector<int> delays;
    std::istringstream in(r.out);
    for (int d; in >> d;)
        delays.push_back(d);
    return delays;
}

inline std::vector<int> DelaysByFfprobe(const std::string& path) {
    const auto r =
        RunCommand("ffprobe -v error -show_packets -show_entries packet=duration -of csv=p=0 " + Quote(path));
    std::vector<int> delays;
    std::istringstream in(r.out);
    for (int d; in >> d;)
        delays.push_back(d);
    return delays;
}

inline int IterationsByImageMagick(const std::string& path) {
    const auto r = RunCommand("identify -verbose " + Quote(path) + " | grep -m1 Iterations");
    const size_t colon = r.out.find(':');
    return colon == std::string::npos ? -1 : std::stoi(r.out.substr(colon + 1));
}

// Paints the frames in turn on a screen, as a decoder does for frames that leave what they cover
// and have no transparent colour.
inline std::vector<Rgb> Composite(const testing_support::GiflibFile& gif) {
    std::vector<Rgb> screens;
    Rgb screen{gif.screenWidth, gif.screenHeight,
               std::vector<uint8_t>(size_t(gif.screenWidth) * size_t(gif.screenHeight) * 3)};
    for (const auto& frame : gif.frames) {
        const Rgb rgb = RgbOfFrame(frame);
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x) {
                const int sx = frame.left + x, sy = frame.top + y;
                if (sx < screen.width && sy < screen.height)
                    std::copy_n(&rgb.data[(size_t(y) * size_t(frame.width) + size_t(x)) * 3], 3,
                                &screen.data[(size_t(sy) * size_t(screen.width) + size_t(sx)) * 3]);
            }
        screens.push_back(screen);
    }
    return screens;
}

// An animated GIF made by the ffmpeg command from one of its test sources.
inline void MakeGifWithFfmpeg(const std::string& path, int width, int height, int frames,
                              const std::string& source = "testsrc") {
    const auto r = RunCommand("ffmpeg -v error -y -f lavfi -i " + source + "=size=" + std::to_string(width) +
                              "x" + std::to_string(height) + ":rate=10 -frames:v " + std::to_string(frames) +
                              " " + Quote(path));
    ASSERT_EQ(r.exitCode, 0) << r.err;
}

} // namespace save_test
