#include "../core/documents/gif_test_files.h"
#include "../core/movie/movie_clips.h"
#include "hostile_cli_support.h"

#include <gtest/gtest.h>

#include <chrono>

using hostile::Fixture;
using hostile::Input;
using testing_support::ReadFileBytes;

namespace {

// Four frames of 64 x 64 at 10 per second: small and quick to open.
std::vector<uint8_t> TinyClip() {
    std::string error;
    const std::string path = movie_clips::MakeClip({"hostile.avi", "10", 4, "-c:v mpeg4 -q:v 5"}, &error);
    EXPECT_FALSE(path.empty()) << error;
    return path.empty() ? std::vector<uint8_t>{} : ReadFileBytes(path);
}

TEST(HostileMovie, CutAndBitFlippedClips) {
    Fixture f;
    const std::vector<uint8_t> clip = TinyClip();
    ASSERT_GT(clip.size(), 1000u);
    std::vector<Input> inputs = hostile::Truncations(clip, {200, clip.size() / 2, clip.size() - 100});
    for (Input& input : hostile::BitFlips(clip, 3, 600))
        inputs.push_back(std::move(input));
    for (const Input& input : inputs)
        f.runner.RunAll(f.Write("clip.avi", input.bytes), 2, input.name, "--frames 1-2");
    // The whole clip, for comparison, opens with its four frames.
    const auto r = f.runner.RunAll(f.Write("clip.avi", clip), 2, "whole clip", "--frames 1-2");
    for (const auto& result : r)
        EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(hostile::InfoValue(r[0].out, "frames"), 4) << r[0].out;
}

TEST(HostileMovie, WrongExtensionsEmptyFileAndFolder) {
    Fixture f;
    const std::vector<uint8_t> clip = TinyClip();
    gif_test::GifBuilder gif;
    gif_test::ImageBlock image;
    image.width = image.height = 2;
    image.pixels = {1, 2, 3, 4};
    gif.Screen(2, 2).Control(0x04, 10).Image(image).Control(0x04, 10).Image(image).Trailer();
    std::filesystem::create_directory(f.dir.File("folder.avi"));
    const struct {
        std::string path;
        int exitCode;
        const char* said; // in standard output on success, standard error on failure
    } cases[] = {
        {f.Write("movie 動画.gif", clip), 1, "ファイルが開けません"},
        {f.Write("movie.bmp", clip), 1, "cannot open the file as a bmp document"},
        {f.Write("movie.txt", clip), 1, "cannot open the file as a script document"},
        {f.Write("movie without extension", clip), 0, "kind: movie\n"},
        {f.Write("picture.avi", gif.Data()), 0, "kind: movie\n"},
        {f.Write("empty.avi", {}), 1, "ファイルが開けません"},
        {f.dir.File("folder.avi"), 1, "cannot open the file as a movie document"},
    };
    for (const auto& c : cases) {
        const auto r = f.runner.RunAll(c.path, 1, c.path, "--frames 1-1");
        EXPECT_EQ(r[0].exitCode, c.exitCode) << c.path << "\n" << r[0].err;
        EXPECT_NE((c.exitCode == 0 ? r[0].out : r[0].err).find(c.said), std::string::npos)
            << c.path << "\n"
            << r[0].out << r[0].err;
    }
}

// The length of a movie whose container does not state it is found by decoding to the end of the
// stream; with a single frame, that frame must be left to show. A frame left empty fails every read
// only after the read retries, so the commands are timed as well.
TEST(HostileMovie, OneFrameMoviesWithoutStatedLengthOpenAtOnce) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const double limit = 2.0;
#else
    const double limit = 1.0;
#endif
    Fixture f;
    gif_test::GifBuilder gif;
    gif_test::ImageBlock image;
    image.width = image.height = 2;
    image.pixels = {1, 2, 3, 4};
    gif.Screen(2, 2).Image(image).Trailer();
    std::string error;
    // A raw MPEG-4 stream: no container, no timestamps at all.
    const std::string raw = movie_clips::MakeClip({"one.avi", "10", 1, "-c:v mpeg4 -f m4v"}, &error);
    ASSERT_FALSE(raw.empty()) << error;
    const struct {
        std::string label;
        std::string path;
    } cases[] = {
        {"GIF without control extension", f.Write("still.avi", gif.Data())},
        {"raw MPEG-4 stream", f.Write("raw.avi", ReadFileBytes(raw))},
        {"MPEG program stream", movie_clips::MakeClip({"one.mpg", "10", 1, "-c:v mpeg2video"}, &error)},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.path.empty()) << c.label << ": " << error;
        const auto begin = std::chrono::steady_clock::now();
        const auto r = f.runner.RunAll(c.path, 1, c.label);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        for (const auto& result : r)
            EXPECT_EQ(result.exitCode, 0) << c.label << "\n" << result.err;
        EXPECT_NE(r[0].out.find("kind: movie\nframes: 1\n"), std::string::npos) << c.label << "\n"
                                                                                << r[0].out;
        EXPECT_LT(seconds, limit * double(r.size())) << c.label << ": info, frame and two saves";
    }

    // The frame shows the GIF's pixels: entries 1 and 2 on the top row, 3 and 4 below.
    const std::string bmp = f.dir.File("frame.bmp");
    const auto begin = std::chrono::steady_clock::now();
    const auto r = hostile::RunCli("frame " + testing_support::Quote(cases[0].path) + " 1 " +
                                   testing_support::Quote(bmp));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(), limit);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<uint8_t> bytes = ReadFileBytes(bmp);
    ASSERT_EQ(bytes.size(), 54u + 16u);
    const int shown[4] = {1, 2, 3, 4};
    for (int i = 0; i < 4; ++i) {
        const RgbQuad expected = gif_test::TableColor(shown[i]);
        // Bottom-up rows of 32-bit pixels.
        const uint8_t* pixel = bytes.data() + 54 + size_t(1 - i / 2) * 8 + size_t(i % 2) * 4;
        EXPECT_EQ(pixel[0], expected.rgbBlue) << "pixel " << i;
        EXPECT_EQ(pixel[1], expected.rgbGreen) << "pixel " << i;
        EXPECT_EQ(pixel[2], expected.rgbRed) << "pixel " << i;
    }
}

// A movie whose only frame lasts less than a frame time (the FLV container states 1 ms at 25 per
// second) has that frame: info counts it, frame 1 gives its picture and the saves write it.
TEST(HostileMovie, OnlyFrameShorterThanAFrameTimeIsFrameOne) {
    std::string error;
    const std::string flv = movie_clips::MakeClip({"short.flv", "25", 1, "-c:v flv"}, &error);
    ASSERT_FALSE(flv.empty()) << error;
    Fixture f;
    const auto r = f.runner.RunAll(flv, 1, "FLV of one short frame");
    for (const auto& result : r)
        EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(r[0].out.find("kind: movie\nframes: 1\n"), std::string::npos) << r[0].out;
    const std::string bmp = f.dir.File("frame.bmp");
    const auto frame =
        hostile::RunCli("frame " + testing_support::Quote(flv) + " 1 " + testing_support::Quote(bmp));
    ASSERT_EQ(frame.exitCode, 0) << frame.err;
    const std::vector<uint8_t> bytes = ReadFileBytes(bmp);
    ASSERT_EQ(bytes.size(), 54u + 64u * 64u * 4u);
    // Frame 0 of the pattern: every cell black.
    EXPECT_EQ(movie_clips::FrameNumberOfRows(64, 64, 32, bytes.data() + 54), 0);
}

} // namespace
