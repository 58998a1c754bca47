/*
 * Runs the command-line program on generated movies and checks what it reports and writes. The
 * pictures carry their own frame number, counted from zero, as sixteen light or dark cells, so
 * sampling the cell centres tells which frame was really decoded. MakeClip supplies the movies;
 * the info, frame and save commands run as child processes and are judged by exit code, output
 * text and files read back with ImageMagick or giflib. One test rebuilds a movie from its boxes so
 * that its index contradicts its content.
 */
#include "../core/movie/movie_clips.h"
#include "CliTestSupport.h"
#include "GiflibFiles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using movie_clips::ClipSpec;
using movie_clips::MakeClip;
using testing_support::Cli;
using testing_support::Quote;
using testing_support::ReadFileBytes;
using testing_support::RunCommand;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

// An empty path is how MakeClip reports failure. EXPECT records the reason but does not stop the
// test, so callers go on with the empty name.
std::string Clip(const ClipSpec& clipSpec) {
    std::string error;
    const std::string path = MakeClip(clipSpec, &error);
    EXPECT_FALSE(path.empty()) << error;
    return path;
}

// The number a BMP of the test pattern shows, as ImageMagick reads the file.
int NumberInBmp(const std::string& path) {
    // Raw gray output has no header and one byte per pixel, so a 64 x 64 picture is exactly 4096
    // bytes. Turning alpha off keeps the fourth byte of a 32-bit BMP out of the result.
    const auto r = RunCommand("convert " + Quote(path) + " -alpha off -depth 8 gray:-");
    // -1 can never equal an expected number, as those start at 0.
    if (r.exitCode != 0 || r.out.size() != 64u * 64u)
        return -1;
    int number = 0;
    for (int cell = 0; cell < 16; ++cell) {
        // Cells are 16 pixels wide and sampled at their centre, away from edges that lossy coding
        // blurs. Cell 5 is column 1, row 1: pixel (24, 24), byte 24 * 64 + 24 = 1560.
        const int x = (cell % 4) * 16 + 8;
        const int y = (cell / 4) * 16 + 8;
        // Where char is signed, a white 255 would read as -1 without the cast and count as dark.
        // Cell k is bit k: number 37 has cells 0, 2 and 5 light.
        if (static_cast<unsigned char>(r.out[size_t(y) * 64 + size_t(x)]) > 128)
            number |= 1 << cell;
    }
    return number;
}

// The expected text is searched as one piece, so its lines must follow each other in this order
// with nothing in between.
struct InfoCase {
    ClipSpec clipSpec;
    std::string expected; // lines that must appear
};

class MovieInfo : public ::testing::TestWithParam<InfoCase> {};

TEST_P(MovieInfo, PrintsTheMovieTimingAndItsPicture) {
    const auto r = RunCommand(Cli("info " + Quote(Clip(GetParam().clipSpec))));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find(GetParam().expected), std::string::npos) << r.out;
    EXPECT_TRUE(r.err.empty()) << r.err;
}

// The save interval is the frame time in whole milliseconds, cut off: 1/15 s gives 66, 1001/30000
// s gives 33. In the second movie the last of 120 packets is shortened to 881 ticks, so 119 * 1001
// + 881 = 120000 ticks make exactly 4 s. That is 119.88 frame times, hence 119 frames.
INSTANTIATE_TEST_SUITE_P(
    Movies, MovieInfo,
    ::testing::Values(
        InfoCase{
            {"cli-15fps.mp4", "15", 150, "-c:v libx264 -bf 2 -g 12 -pix_fmt yuv420p"},
            "kind: movie\nframes: 150\nwidth: 64\nheight: 64\ndepth: 32\ninterval: 100\nsave-interval: 66\n"
            "transparent: 0\nbackground: 0\ngif-flags: 0\nframe-time: 0.066667\nduration: 10.000000\n"},
        InfoCase{{"cli-2997-4s.mp4", "30000/1001", 120, "-c:v libx264 -bf 0 -video_track_timescale 30000", "",
                  "-c copy -bsf:v \"setts=duration='if(eq(N\\,119)\\,881\\,DURATION)'\""},
                 "frames: 119\n"
                 "width: 64\nheight: 64\ndepth: 32\ninterval: 100\nsave-interval: 33\ntransparent: 0\n"
                 "background: 0\ngif-flags: 0\nframe-time: 0.033367\nduration: 4.000000\n"},
        InfoCase{{"cli-start.ts", "25", 50, "-c:v mpeg2video -bf 2 -g 12 -q:v 3"},
                 "frames: 50\nwidth: 64\nheight: 64\ndepth: 32\ninterval: 100\nsave-interval: 40\n"
                 "transparent: 0\nbackground: 0\ngif-flags: 0\nframe-time: 0.040000\nduration: 2.000000\n"}),
    [](const ::testing::TestParamInfo<InfoCase>& param) { return std::to_string(param.index); });

TEST(MovieFrame, WritesTheFrameAtItsPositionAsA32BitBmp) {
    TempDir dir;
    for (const ClipSpec& clipSpec :
         {ClipSpec{"cli-frames.mp4", "25", 60, "-c:v libx264 -bf 3 -g 12 -pix_fmt yuv420p"},
          ClipSpec{"cli-frames.mpg", "25", 60, "-c:v mpeg1video -bf 2 -g 12"},
          ClipSpec{"cli-frames.avi", "25", 60, "-c:v mjpeg -q:v 3"}}) {
        const std::string clip = Clip(clipSpec);
        // Groups hold at most 12 frames in the first two clips, so 12, 13 and 14 lie where one
        // group gives way to the next; 1 and 60 are the ends of the movie.
        for (int n : {1, 12, 13, 14, 37, 60}) {
            const std::string out = dir.File("frame" + std::to_string(n) + ".bmp");
            const auto r =
                RunCommand(Cli("frame " + Quote(clip) + " " + std::to_string(n) + " " + Quote(out)));
            ASSERT_EQ(r.exitCode, 0) << clipSpec.name << " frame " << n << ": " << r.err;
            const auto bytes = ReadFileBytes(out);
            // The two BMP headers take 14 + 40 bytes; this must hold before byte 28, the bit
            // count, is read.
            ASSERT_GE(bytes.size(), 54u);
            EXPECT_EQ(bytes[28], 32) << "the frame as the movie gives it";
            EXPECT_EQ(bytes.size(), 54u + 64u * 64u * 4u);
            // Positions count from 1 and the pattern from 0, so position 13 must show 12.
            EXPECT_EQ(NumberInBmp(out), n - 1) << clipSpec.name << " frame " << n;
        }
    }
}

TEST(MovieFrame, RefusesFramesOutsideTheMovie) {
    TempDir dir;
    const std::string clip = Clip({"cli-short.mp4", "25", 10, "-c:v libx264 -pix_fmt yuv420p"});
    // The nearest positions outside on either side: 0 is refused because counting starts at 1, 11
    // because the movie ends at 10.
    for (const char* n : {"0", "11"}) {
        const auto r = RunCommand(Cli("frame " + Quote(clip) + " " + n + " " + Quote(dir.File("out.bmp"))));
        EXPECT_EQ(r.exitCode, 1) << n;
        EXPECT_NE(r.err.find("the file has 10 frames"), std::string::npos) << r.err;
    }
}

// Every frame saved as a GIF shows its own number; a BMP of the current frame too.
TEST(MovieSave, WritesEachFrameOfTheMovie) {
    TempDir dir;
    const std::string clip = Clip({"cli-save.mp4", "25", 12, "-c:v libx264 -bf 2 -g 5 -pix_fmt yuv420p"});
    const std::string gif = dir.File("all.gif");
    const auto r = RunCommand(Cli("save " + Quote(clip) + " " + Quote(gif) + " --frames all --palette mono"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const testing_support::GiflibFile file = testing_support::ReadWithGiflib(gif);
    ASSERT_TRUE(file.ok) << file.error;
    // The loop below runs over the frames found, so without this check a file with too few would
    // pass.
    ASSERT_EQ(file.frames.size(), 12u);
    for (size_t n = 0; n < file.frames.size(); ++n) {
        const auto& frame = file.frames[n];
        // The pixel index below assumes rows of 64.
        ASSERT_EQ(frame.width, 64);
        int number = 0;
        for (int cell = 0; cell < 16; ++cell) {
            const int x = (cell % 4) * 16 + 8, y = (cell / 4) * 16 + 8;
            // GIF pixels are palette indexes and need the frame's colour table; one channel is
            // enough to tell light from dark.
            if (frame.colors[frame.pixels[size_t(y) * 64 + size_t(x)]].rgbRed > 128)
                number |= 1 << cell;
        }
        EXPECT_EQ(number, int(n)) << "frame " << n;
    }

    const std::string bmp = dir.File("seven.bmp");
    const auto b = RunCommand(Cli("save " + Quote(clip) + " " + Quote(bmp) + " --current 8"));
    ASSERT_EQ(b.exitCode, 0) << b.err;
    EXPECT_EQ(NumberInBmp(bmp), 7);

    const auto script =
        RunCommand(Cli("save " + Quote(clip) + " " + Quote(dir.File("s.txt")) + " --type script"));
    EXPECT_EQ(script.exitCode, 1) << "movies are not exported as scripts";
}

// The caller must make sure that four bytes exist at `at`. The casts come before the shifts
// because a byte of 0x80 or more, promoted to int, would reach the sign bit.
uint32_t GetBE32(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 |
           bytes[at + 3];
}

// Appends the low `bytes` bytes of the value, highest first: 0x0102 in 2 bytes gives 01 02. The
// 64-bit parameter keeps the shift of 56 valid for 8-byte fields.
void PutBE(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

// A fragmented MP4 file (fragments that state their data offsets from their own start) with a
// segment index put in front of its fragments whose durations are `share` of the true ones, as a
// recorder stopped early writes it; the fragments' random access table is made a free box.
std::vector<uint8_t> WithShortSegmentIndex(const std::vector<uint8_t>& mp4, double share) {
    struct Box {
        size_t at, size;
        std::string type;
    };
    std::vector<Box> boxes;
    for (size_t at = 0; at + 8 <= mp4.size();) {
        const size_t size = GetBE32(mp4, at);
        // A box size includes its 8-byte header. Smaller values, among them the special sizes 0
        // and 1, are not handled here; 0 would also keep the walk from advancing. The empty result
        // tells the caller that the file does not fit.
        if (size < 8 || at + size > mp4.size())
            return {};
        boxes.push_back({at, size, std::string(mp4.begin() + long(at) + 4, mp4.begin() + long(at) + 8)});
        at += size;
    }
    const std::string mdhd = "mdhd";
    // This box is nested inside others, so the walk over top-level boxes does not list it and its
    // name is searched for instead. The byte behind the name is the version; only version 0, with
    // 32-bit times, has the layout used below.
    const auto header = std::search(mp4.begin(), mp4.end(), mdhd.begin(), mdhd.end());
    if (header == mp4.end() || header[4] != 0)
        return {};
    // From the name on: 4 bytes of name, 4 of version and flags, 4 each for creation and
    // modification time, then the time scale at 16.
    const uint32_t timescale = GetBE32(mp4, size_t(header - mp4.begin()) + 16);
    std::vector<uint8_t> references;
    uint16_t count = 0;
    // Stopping one short of the end keeps boxes[i + 1], the media data belonging to the fragment,
    // in range.
    for (size_t i = 0; i + 1 < boxes.size(); ++i) {
        if (boxes[i].type != "moof")
            continue;
        // Each fragment holds a second: one key frame's group.
        PutBE(references, boxes[i].size + boxes[i + 1].size, 4);
        // One second is `timescale` ticks, so a share of 0.5 states half a second per fragment.
        PutBE(references, uint32_t(timescale * share), 4);
        PutBE(references, 0x90000000u, 4);
        ++count;
    }
    std::vector<uint8_t> sidx;
    // The fixed fields written here add up to 32 bytes, this size included; a reference adds 12,
    // so four fragments make 80.
    PutBE(sidx, 32 + references.size(), 4);
    for (char c : std::string("sidx"))
        sidx.push_back(uint8_t(c));
    PutBE(sidx, 0, 4);         // version and flags
    PutBE(sidx, 1, 4);         // the track
    PutBE(sidx, timescale, 4); // its time scale
    PutBE(sidx, 0, 8);         // earliest presentation time, first offset
    PutBE(sidx, 0, 2);
    PutBE(sidx, count, 2);
    sidx.insert(sidx.end(), references.begin(), references.end());
    std::vector<uint8_t> out;
    bool indexed = false;
    for (const Box& box : boxes) {
        // The first offset of 0 says that the fragments begin right behind the index, so it has to
        // stand directly before the first one, and once.
        if (box.type == "moof" && !indexed) {
            out.insert(out.end(), sidx.begin(), sidx.end());
            indexed = true;
        }
        // Boxes behind the index have moved, so the position in the output is needed, not box.at.
        const size_t start = out.size();
        out.insert(out.end(), mp4.begin() + long(box.at), mp4.begin() + long(box.at + box.size));
        // The table holds offsets from the start of the file, which the inserted index has made
        // stale. Changing just the type leaves the box size as it was.
        if (box.type == "mfra")
            std::copy_n("free", 4, out.begin() + long(start) + 4);
    }
    return out;
}

// A fragmented MP4 whose segment index states half its length: every frame is counted and reached.
TEST(MovieFrame, FragmentedMovieIsAsLongAsItsFragmentsWhateverItsIndexSays) {
    TempDir dir;
    // 96 frames at 24 a second, with a fixed key frame distance of 24, become four fragments of
    // one second. Offsets counted from the fragment itself survive the insertion of the index.
    const std::string clip = Clip({"cli-fragments.mp4", "24", 96,
                                   "-c:v libx264 -g 24 -sc_threshold 0 -pix_fmt yuv420p -movflags "
                                   "frag_keyframe+empty_moov+default_base_moof"});
    const std::vector<uint8_t> bytes = WithShortSegmentIndex(ReadFileBytes(clip), 0.5);
    ASSERT_FALSE(bytes.empty());
    const std::string movie = dir.File("short-index.mp4");
    WriteFileBytes(movie, bytes);
    // Proves that the prepared file really misleads a reader that trusts the index: 4 * 0.5 = 2 s.
    // Otherwise the checks below would show nothing.
    const auto probe =
        RunCommand("ffprobe -v error -show_entries stream=duration -of csv=p=0 " + Quote(movie));
    ASSERT_EQ(probe.out.substr(0, 3), "2.0") << "the index must state 2 s: " << probe.out << probe.err;

    const auto info = RunCommand(Cli("info " + Quote(movie)));
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("frames: 96\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("duration: 4.000000\n"), std::string::npos) << info.out;
    // 48 and 49 lie on either side of the 2 s the index admits to, 73 opens the last fragment and
    // 96 is the last frame.
    for (int n : {1, 48, 49, 73, 96}) {
        const std::string out = dir.File("frame" + std::to_string(n) + ".bmp");
        const auto r = RunCommand(Cli("frame " + Quote(movie) + " " + std::to_string(n) + " " + Quote(out)));
        ASSERT_EQ(r.exitCode, 0) << "frame " << n << ": " << r.err;
        EXPECT_EQ(NumberInBmp(out), n - 1) << "frame " << n;
    }
}

TEST(MovieCommands, WhatIsNoMovieCannotBeOpened) {
    TempDir dir;
    std::vector<uint8_t> noise(20000);
    // A fixed start value gives the same noise on every run; the unsigned arithmetic wraps, and
    // the top byte of each step is kept.
    uint32_t x = 99;
    for (auto& b : noise)
        b = uint8_t((x = x * 1664525 + 1013904223) >> 24);
    WriteFileBytes(dir.File("noise.dat"), noise);
    // Unlike the noise, this is a valid picture, but one that the program must refuse as well.
    ASSERT_EQ(RunCommand("convert -size 8x8 xc:green " + Quote(dir.File("green.png"))).exitCode, 0);
    for (const char* name : {"noise.dat", "green.png"}) {
        for (const std::string& command :
             {"info " + Quote(dir.File(name)),
              "frame " + Quote(dir.File(name)) + " 1 " + Quote(dir.File("o.bmp"))}) {
            const auto r = RunCommand(Cli(command));
            EXPECT_EQ(r.exitCode, 1) << command;
            EXPECT_NE(r.err.find("ファイルが開けません"), std::string::npos) << r.err;
            EXPECT_TRUE(r.out.empty());
        }
    }
}

} // namespace
