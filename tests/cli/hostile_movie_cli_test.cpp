#include "../core/documents/gif_test_files.h"
#include "../core/movie/movie_clips.h"
#include "hostile_cli_support.h"

#include <gtest/gtest.h>

using hostile::CommandRunner;
using hostile::Input;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

// Four frames of 64 x 64 at 10 per second: small and quick to open.
std::vector<uint8_t> TinyClip() {
    std::string error;
    const std::string path = movie_clips::MakeClip({"hostile.avi", "10", 4, "-c:v mpeg4 -q:v 5"}, &error);
    EXPECT_FALSE(path.empty()) << error;
    return path.empty() ? std::vector<uint8_t>{} : ReadFileBytes(path);
}

struct Fixture {
    TempDir dir;
    CommandRunner runner{dir.Path() / "out"};

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir.File(name);
        WriteFileBytes(path, bytes);
        return path;
    }
};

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
        {f.Write("movie 動画.gif", clip), 1, "256色以外のGIFファイルはサポートされていません。"},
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

TEST(HostileMovie, OneFrameGifWithoutTimingOpensAsAMovie) {
    GTEST_SKIP() << "fault in the movie graph: a one-frame GIF without a Graphic Control Extension named "
                    ".avi (no duration, no frame rate) waits the 2 s settle time in GetImage and fails "
                    "with 画像データが読み出せません instead of showing its only frame";
    Fixture f;
    gif_test::GifBuilder gif;
    gif_test::ImageBlock image;
    image.width = image.height = 2;
    image.pixels = {1, 2, 3, 4};
    gif.Screen(2, 2).Image(image).Trailer();
    const std::string path = f.Write("still.avi", gif.Data());
    const auto r = f.runner.Run("info " + testing_support::Quote(path), {}, "info");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("kind: movie\nframes: "), std::string::npos) << r.out;
}

} // namespace
