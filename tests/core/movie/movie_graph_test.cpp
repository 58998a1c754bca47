#include "platform/movieload/MovieGraph.h"

#include "movie_clips.h"
#include "platform/host/AudioOutput.h"
#include "platform/host/VideoSink.h"
#include "platform/raster/DibTypes.h"
#include "platform/raster/NearestColorMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

using movie_clips::ClipSpec;
using movie_clips::FrameNumberOf;
using movie_clips::MakeClip;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

// The number GetCurrentImage shows at the position; -1 when the read fails.
int NumberAt(MovieGraph& graph, double position) {
    // The position is set first, because the image read below is that of the current position. A
    // picture too small for the pattern also gives -1, from FrameNumberOf.
    if (!graph.SetPosition(position))
        return -1;
    std::vector<uint8_t> image(graph.CurrentImageBytes());
    if (!graph.GetCurrentImage(image.size(), image.data()))
        return -1;
    return FrameNumberOf(image.data());
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failure
// therefore does not end the test: the caller gets an empty path and has to stop by itself.
std::string ClipOrFail(const ClipSpec& clipSpec) {
    std::string error;
    const std::string path = MakeClip(clipSpec, &error);
    EXPECT_FALSE(path.empty()) << "ffmpeg could not make " << clipSpec.name << ": " << error;
    return path;
}

// A clip together with the frame time, in seconds, that the graph must report for it.
struct ClipCase {
    ClipSpec clipSpec;
    double frameTime;
};

// GoogleTest finds this overload through the argument's type and prints the clip's name for a
// failed case, in place of the raw bytes of the struct.
void PrintTo(const ClipCase& c, std::ostream* os) {
    *os << c.clipSpec.name;
}

// Containers and codecs, with key frames every 12 frames (MJPEG: every frame) so that the walks
// below cross many of them; several reorder frames (B-frames) and two start at a time other than 0.
const ClipCase kClips[] = {
    {{"mpeg1.mpg", "25", 60, "-c:v mpeg1video -bf 2 -g 12"}, 1.0 / 25},
    {{"h264-bframes.mp4", "15", 150, "-c:v libx264 -bf 3 -g 12 -pix_fmt yuv420p"}, 1.0 / 15},
    {{"mjpeg.avi", "15", 40, "-c:v mjpeg -q:v 3"}, 1.0 / 15},
    {{"mpeg4.mov", "30000/1001", 50, "-c:v mpeg4 -bf 2 -g 12 -q:v 3"}, 1001.0 / 30000},
    {{"h264.mov", "24", 40, "-c:v libx264 -bf 2 -g 12 -pix_fmt yuv420p"}, 1.0 / 24},
    {{"mpeg2-start-1.4s.ts", "25", 50, "-c:v mpeg2video -bf 2 -g 12 -q:v 3"}, 1.0 / 25},
    {{"h264-start-3s.mkv", "25", 50, "-c:v libx264 -bf 2 -g 12 -pix_fmt yuv420p -output_ts_offset 3"},
     1.0 / 25},
    {{"vp8.webm", "25", 40, "-c:v libvpx -g 12 -b:v 1M"}, 1.0 / 25},
    {{"mpeg4.avi", "25", 40, "-c:v mpeg4 -g 12 -q:v 3"}, 1.0 / 25},
};

// Gives each test a graph of its own, opened on the clip of the parameter and paused at the start.
class MovieGraphClips : public ::testing::TestWithParam<ClipCase> {
protected:
    // A fatal failure here keeps the test body from running, so the tests can rely on an open
    // graph and a valid frame time. The graph is paused so that the position moves only when a
    // test sets it.
    void SetUp() override {
        path = ClipOrFail(GetParam().clipSpec);
        ASSERT_FALSE(path.empty());
        ASSERT_TRUE(graph.RenderFile(path));
        ASSERT_TRUE(graph.GetFrameTime(frameTime));
        ASSERT_TRUE(graph.Pause());
    }
    int Frames() const { return GetParam().clipSpec.frames; }

    std::string path;
    MovieGraph graph;
    // The graph's own value, not the one of the table: the tests build their positions from what a
    // caller of the graph would be told.
    double frameTime = 0;
};

TEST_P(MovieGraphClips, ReportsFrameTimeDurationAndSizeFromTheStream) {
    // The tolerance is tight enough to tell 1001/30000 (0.033367) from 1/30 (0.033333).
    EXPECT_NEAR(frameTime, GetParam().frameTime, 1e-9);
    double duration = 0;
    ASSERT_TRUE(graph.GetDuration(duration));
    // For the clip that starts at 3 s, 50 frames at 25 per second must give 2 s and not 5 s.
    EXPECT_NEAR(duration, Frames() * GetParam().frameTime, 1e-3) << "the length runs from the first frame";
    int32_t width = 0;
    int32_t height = 0;
    ASSERT_TRUE(graph.GetVideoSize(width, height));
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 64);
    // Starts at -1 so that the 0 expected below can only have been written by the graph.
    double position = -1;
    ASSERT_TRUE(graph.GetPosition(position));
    EXPECT_EQ(position, 0.0);
    EXPECT_EQ(NumberAt(graph, 0.0), 0) << "position 0 is the first frame, whatever the stream's start time";
}

TEST_P(MovieGraphClips, EveryFrameByPositionInShuffledOrder) {
    std::vector<int> order(static_cast<size_t>(Frames()));
    std::iota(order.begin(), order.end(), 0);
    // A fixed seed repeats the same order on each run, so a failing jump can be reproduced. The
    // shuffle mixes short and long jumps in both directions across the key frames.
    std::shuffle(order.begin(), order.end(), std::mt19937(12345));
    for (int n : order)
        ASSERT_EQ(NumberAt(graph, n * frameTime), n) << "jump to frame " << n;
}

TEST_P(MovieGraphClips, SteppingForwardThenBackwardShowsEachFrameOnce) {
    double duration = 0;
    ASSERT_TRUE(graph.GetDuration(duration));
    // Read before the first step, since the counter may already hold seeks made while the file was
    // opened.
    const uint64_t seeksAtStart = graph.SeekCount();
    double p = 0;
    for (int n = 0; n < Frames(); ++n) {
        ASSERT_EQ(NumberAt(graph, p), n) << "forward step to frame " << n;
        // The next position is built on the one the graph reports, not on n * frameTime, so
        // rounding errors add up as they do for a caller that steps. The last step would reach the
        // end or pass it by a rounding error, hence the limit to the duration.
        ASSERT_TRUE(graph.GetPosition(p));
        p = std::min(p + frameTime, duration);
    }
    EXPECT_EQ(graph.SeekCount(), seeksAtStart) << "stepping forward decodes on without seeking";
    ASSERT_EQ(NumberAt(graph, duration), Frames() - 1) << "the end shows the last frame";
    ASSERT_EQ(NumberAt(graph, duration + 5), Frames() - 1) << "beyond the end";
    ASSERT_TRUE(graph.GetPosition(p));
    EXPECT_DOUBLE_EQ(p, duration) << "positions are kept within the movie";
    // Starts from the duration, one frame time past the start of the last frame: with 60 frames at
    // 25 per second, 2.4 - 0.04 = 2.36 is frame 59. The lower limit keeps a rounding error from
    // making the position of frame 0 negative.
    for (int n = Frames() - 1; n >= 0; --n) {
        p = std::max(p - frameTime, 0.0);
        ASSERT_EQ(NumberAt(graph, p), n) << "backward step to frame " << n;
        ASSERT_TRUE(graph.GetPosition(p));
    }
}

// Reads the frames of the walk in turn, in the forms of `indexedOf(i)`, each after a moment in which
// the graph makes pictures ahead: every read shows the frame asked for, in the form asked for.
template <class IndexedOf>
void ReadWalk(MovieGraph& graph, double frameTime, const std::vector<int>& walk, IndexedOf indexedOf,
              std::chrono::milliseconds pause) {
    // Entry i is the grey of value i, so black and white cells stay far apart after the mapping
    // and FrameNumberOf can read the number through the table.
    Palette grey;
    for (int i = 0; i < kPaletteEntries; ++i)
        grey[i] = RgbQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    // One buffer serves both forms, so it takes the larger of the two sizes.
    std::vector<uint8_t> image(std::max(graph.CurrentImageBytes(), graph.IndexedImageBytes()));
    for (size_t i = 0; i < walk.size(); ++i) {
        const bool indexed = indexedOf(i);
        // Gives the graph time to make pictures ahead; with a pause of 0 the reads come as fast as
        // they can and may overtake it.
        std::this_thread::sleep_for(pause);
        ASSERT_TRUE(graph.SetPosition(walk[i] * frameTime));
        ASSERT_TRUE(indexed ? graph.GetIndexedImage(grey, image.size(), image.data())
                            : graph.GetCurrentImage(image.size(), image.data()));
        // The bit count is at byte 14 of the header. It is checked by itself because FrameNumberOf
        // reads both forms, so the right number alone would not show that the wrong form was
        // returned.
        uint16_t bits = 0;
        std::memcpy(&bits, image.data() + 14, 2);
        ASSERT_EQ(bits, indexed ? 8 : 32) << "read " << i;
        ASSERT_EQ(FrameNumberOf(image.data()), walk[i])
            << "read " << i << (indexed ? ", 8 bits" : ", 32 bits");
    }
}

// Reads after steps, repeats, jumps both ways and the end, in both forms: two reads in one form,
// then two in the other, so that a picture made ahead in one form is asked for in the other too.
std::vector<int> MixedWalk(int frames) {
    // Frame 15 is asked for by number, so a clip needs at least 16 frames; the shortest in the
    // table has 40. With key frames every 12 frames, the jump from 5 to 13 lands just behind one.
    const int last = frames - 1;
    return {0, 1, 2, 3, 3, 4, 2, 3, 4, 5, 13, 14, 15, last - 1, last, last, 1, 2, 0, 1, last, 7, 8};
}

bool TwoAndTwo(size_t i) {
    // Reads 0 and 1 are in 32 bits, 2 and 3 in 8 bits, 4 and 5 in 32 bits again. In MixedWalk,
    // reads 3 and 4 both ask for frame 3, so the same frame is wanted in one form and at once in
    // the other.
    return (i / 2) % 2 == 1;
}

// Whatever was made ahead, the reads show the frames and forms asked for.
TEST_P(MovieGraphClips, PicturesMadeAheadAreUsedOnlyForTheFrameAndFormThatFollow) {
    // The 5 ms before each read leave room for a picture to be made ahead, which the next read may
    // or may not be able to use.
    ReadWalk(graph, frameTime, MixedWalk(Frames()), TwoAndTwo, std::chrono::milliseconds(5));
}

// With picture threads the pictures of several frames to come are made side by side: a save's
// steps through every frame, read at once, then the mixed walk, and the steps again after a seek
// back and in the other form, then steps of two and three frames, each read showing the frame and
// form asked for.
TEST_P(MovieGraphClips, PicturesMadeOnPictureThreadsAreThoseOfTheFramesAskedFor) {
    graph.SetPictureThreads(3);
    std::vector<int> steps(static_cast<size_t>(Frames()));
    std::iota(steps.begin(), steps.end(), 0);
    ReadWalk(
        graph, frameTime, steps, [](size_t) { return true; }, std::chrono::milliseconds(0));
    ReadWalk(graph, frameTime, MixedWalk(Frames()), TwoAndTwo, std::chrono::milliseconds(2));
    ReadWalk(
        graph, frameTime, steps, [](size_t i) { return i % 7 != 3; }, std::chrono::milliseconds(0));
    // Strides of two and three frames pass over frames decoded ahead.
    std::vector<int> strides = {0};
    while (strides.back() + 3 < Frames())
        strides.push_back(strides.back() + 2 + int(strides.size() % 2));
    ReadWalk(
        graph, frameTime, strides, [](size_t) { return true; }, std::chrono::milliseconds(2));
    graph.SetPictureThreads(0);
    ReadWalk(
        graph, frameTime, {0, 1, 2, 3}, [](size_t) { return true; }, std::chrono::milliseconds(0));
}

TEST_P(MovieGraphClips, PositionsBetweenFramesShowTheFrameBefore) {
    // Frames 11, 12 and 13 lie around a key frame, where a search that is off by one would land in
    // the wrong group.
    for (int n : {1, 5, 11, 12, 13, Frames() - 1}) {
        EXPECT_EQ(NumberAt(graph, (n + 0.5) * frameTime), n);
        // A position is rounded down to a frame, not to the nearest one: at 25 per second frame 12
        // starts at 0.48, so 0.4796 still shows frame 11. The exact multiple on the next line must
        // show n even if the product is rounded slightly low.
        EXPECT_EQ(NumberAt(graph, (n - 0.01) * frameTime), n - 1);
        EXPECT_EQ(NumberAt(graph, n * frameTime), n);
    }
}

INSTANTIATE_TEST_SUITE_P(Containers, MovieGraphClips, ::testing::ValuesIn(kClips),
                         [](const ::testing::TestParamInfo<ClipCase>& param) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs them to differ. "h264-bframes.mp4" becomes
                             // "h264_bframes_mp4"; keeping the extension tells mpeg4.mov from
                             // mpeg4.avi.
                             std::string name = param.param.clipSpec.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// Long groups of pictures: a jump decodes from the key frame of the target's group, not from
// further back, and shows the very picture that decoding every frame from the start shows, also
// where the frames that nothing refers to are passed over on the way. Each target is asked of a
// graph just opened (as the command line does) and of one that jumps from target to target and so
// learns where the key frames are.
struct GroupCase {
    ClipSpec clipSpec;
    int group;       // frames from one key frame to the next
    bool indexed;    // the container's index finds the key frames: a seek lands on the target's own
    bool passesOver; // frames nothing refers to are not decoded on the way to the target
};

void PrintTo(const GroupCase& c, std::ostream* os) {
    *os << c.clipSpec.name;
}

// Holds no graph of its own, because the test needs several at once: one stepped, one jumping, and
// a new one for each target.
class MovieGraphGroups : public ::testing::TestWithParam<GroupCase> {};

TEST_P(MovieGraphGroups, JumpsDecodeFromTheTargetsGroupAndShowTheSteppedPicture) {
    const GroupCase c = GetParam();
    const std::string clip = ClipOrFail(c.clipSpec);
    ASSERT_FALSE(clip.empty());
    const int frames = c.clipSpec.frames;
    // The targets are the ends of the movie, both sides of a key frame, the end of the second
    // group and places inside groups. For 600 frames in groups of 250 they are 599, 1, 249, 250,
    // 251, 499, 300, 357 and 598.
    const std::vector<int> targets = {
        frames - 1,      1,          c.group - 1,          c.group,   c.group + 1,
        2 * c.group - 1, frames / 2, frames - c.group + 7, frames - 2};
    // Returns the whole packed picture, so that the comparison covers each byte and not just the
    // frame number. A failed read gives an empty vector, which does not equal an expected picture.
    auto image = [](MovieGraph& graph, double position) {
        std::vector<uint8_t> bytes(graph.CurrentImageBytes());
        if (!graph.SetPosition(position) || !graph.GetCurrentImage(bytes.size(), bytes.data()))
            bytes.clear();
        return bytes;
    };
    MovieGraph stepped;
    ASSERT_TRUE(stepped.RenderFile(clip));
    double frameTime = 0;
    ASSERT_TRUE(stepped.GetFrameTime(frameTime));
    ASSERT_TRUE(stepped.Pause());
    // Stepping through the movie from its start gives the reference pictures; just those of the
    // targets are kept.
    std::map<int, std::vector<uint8_t>> expected;
    for (int n = 0; n < frames; ++n) {
        const auto bytes = image(stepped, n * frameTime);
        ASSERT_EQ(bytes.empty() ? -1 : FrameNumberOf(bytes.data()), n) << "step to frame " << n;
        if (std::find(targets.begin(), targets.end(), n) != targets.end())
            expected[n] = bytes;
    }
    // Two groups (a seek by time may land in the group before) and the packets the decoder's
    // threads hold in flight, for the seek and for a probe that lands past the target: far less
    // than decoding from the start.
    const uint64_t most = uint64_t(2 * c.group + 64);
    // Lives through all the targets, unlike the graph opened anew inside the loop, so what it has
    // learned from one jump can serve the next.
    MovieGraph jumping;
    ASSERT_TRUE(jumping.RenderFile(clip));
    ASSERT_TRUE(jumping.Pause());
    for (int n : targets) {
        MovieGraph opened;
        ASSERT_TRUE(opened.RenderFile(clip));
        ASSERT_TRUE(opened.Pause());
        for (MovieGraph* graph : {&opened, &jumping}) {
            const char* which = graph == &opened ? "just opened" : "jumping";
            // The counters keep running over the life of a graph, so the cost of one jump is the
            // difference between two readings.
            const uint64_t packetsBefore = graph->DecodedPacketCount();
            const uint64_t framesBefore = graph->DecodedFrameCount();
            EXPECT_EQ(image(*graph, n * frameTime), expected[n]) << which << ", frame " << n;
            const uint64_t packets = graph->DecodedPacketCount() - packetsBefore;
            const uint64_t decoded = graph->DecodedFrameCount() - framesBefore;
            // The limit is 2 * 250 + 64 = 564 packets for the long groups and 2 * 15 + 64 = 94 for
            // the short ones.
            EXPECT_LE(packets, most) << which << ", frame " << n;
            if (c.indexed) {
                // Frame 357 is 107 frames into its group, so at most 107 + 64 = 171 packets may be
                // used; frame 250 is a key frame itself and may use 64.
                EXPECT_LE(packets, uint64_t(n % c.group + 64))
                    << which << ", frame " << n << ": from the key frame of the target's group";
            }
            // From far enough into a group, frames that nothing refers to make up about half of
            // those before the target: where they are passed over, a quarter of the packets at
            // least gives no frame.
            if (c.passesOver && n % c.group >= c.group / 2) {
                // Written in whole numbers for decoded / packets < 3/4. With groups of 250, only
                // targets 249 and 499 reach the 125 frames that the condition asks for; frame 599,
                // for one, is just 99 frames into its group.
                EXPECT_LT(4 * decoded, 3 * packets) << which << ", frame " << n << ": frames passed over";
            }
        }
    }
}

// The bounds count on key frames at exact multiples of the group size. That is why the options set
// the smallest key frame distance equal to the largest and turn off scene cut detection, which
// could add key frames of its own.
INSTANTIATE_TEST_SUITE_P(
    Movies, MovieGraphGroups,
    ::testing::Values(
        GroupCase{
            {"groups-mpeg2.mpg", "25", 400, "-c:v mpeg2video -g 15 -bf 2 -q:v 3 -f mpeg"}, 15, false, false},
        GroupCase{{"groups-h264.mp4", "25", 600,
                   "-c:v libx264 -g 250 -keyint_min 250 -sc_threshold 0 -bf 3 -pix_fmt yuv420p"},
                  250,
                  true,
                  true},
        GroupCase{{"groups-h264.ts", "25", 600,
                   "-c:v libx264 -g 250 -keyint_min 250 -sc_threshold 0 -bf 3 -pix_fmt yuv420p"},
                  250,
                  false,
                  false},
        GroupCase{{"groups-h264.mkv", "25", 600,
                   "-c:v libx264 -g 250 -keyint_min 250 -sc_threshold 0 -bf 3 -pix_fmt yuv420p"},
                  250,
                  true,
                  true},
        GroupCase{{"groups-hevc.mp4", "25", 600,
                   "-c:v libx265 -x265-params keyint=250:min-keyint=250:scenecut=0:bframes=3:log-level=error "
                   "-pix_fmt yuv420p"},
                  250,
                  true,
                  true}),
    [](const ::testing::TestParamInfo<GroupCase>& param) {
        std::string name = param.param.clipSpec.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(MovieGraph, DurationComesFromTheVideoStreamAndKeepsItsFraction) {
    // 120 frames at 29.97 per second, the last one cut to 881 of its 1001 ticks: exactly 4 seconds.
    const std::string cut =
        ClipOrFail({"cut-4s.mp4", "30000/1001", 120, "-c:v libx264 -bf 0 -video_track_timescale 30000", "",
                    "-c copy -bsf:v \"setts=duration='if(eq(N\\,119)\\,881\\,DURATION)'\""});
    MovieGraph graph;
    ASSERT_TRUE(graph.RenderFile(cut));
    double duration = 0;
    double frameTime = 0;
    ASSERT_TRUE(graph.GetDuration(duration));
    ASSERT_TRUE(graph.GetFrameTime(frameTime));
    // 119 frames of 1001 ticks and one of 881 make 120000 ticks of 1/30000 s, which is 4 s.
    // Counting 120 whole frames would give 4.004 s.
    EXPECT_NEAR(duration, 4.0, 1e-9);
    // The short last frame must not affect the frame time: the duration divided by 120 would give
    // 1/30 instead.
    EXPECT_NEAR(frameTime, 1001.0 / 30000, 1e-12);
}

// Streams whose length is found by decoding to their end: with one frame, that frame is also the
// first, and stays the one shown at every position, in both forms of picture.
TEST(MovieGraph, OneFrameStreamsShowTheirFrameAtEveryPosition) {
    // The first clip is a bare MPEG-4 stream in spite of its extension, as "-f m4v" overrides the
    // container that the name would choose.
    for (const ClipSpec& clipSpec :
         {ClipSpec{"one-raw.avi", "10", 1, "-c:v mpeg4 -f m4v"},
          ClipSpec{"one.mpg", "10", 1, "-c:v mpeg2video"}, ClipSpec{"one.ts", "10", 1, "-c:v mpeg2video"}}) {
        const std::string clip = ClipOrFail(clipSpec);
        MovieGraph graph;
        ASSERT_TRUE(graph.RenderFile(clip)) << clipSpec.name;
        double frameTime = 0;
        double duration = 0;
        ASSERT_TRUE(graph.GetFrameTime(frameTime));
        ASSERT_TRUE(graph.GetDuration(duration));
        EXPECT_NEAR(duration, frameTime, 1e-6) << clipSpec.name;
        ASSERT_TRUE(graph.Pause());
        // The start, the end, the middle of the frame, a position far past the 0.1 s of the movie,
        // and the start again.
        for (double position : {0.0, duration, frameTime / 2, 5.0, 0.0})
            EXPECT_EQ(NumberAt(graph, position), 0) << clipSpec.name << " at " << position;
        Palette grey;
        for (int i = 0; i < kPaletteEntries; ++i)
            grey[i] = RgbQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
        std::vector<uint8_t> indexed(graph.IndexedImageBytes());
        ASSERT_TRUE(graph.GetIndexedImage(grey, indexed.size(), indexed.data())) << clipSpec.name;
        EXPECT_EQ(FrameNumberOf(indexed.data()), 0) << clipSpec.name;
    }
}

TEST(MovieGraph, RefusesWhatIsNoMovie) {
    TempDir dir;
    // A fixed seed makes the same noise on each run, so the outcome cannot change by chance.
    std::mt19937 random(7);
    std::vector<uint8_t> noise(50000);
    for (auto& b : noise)
        b = uint8_t(random());
    WriteFileBytes(dir.File("noise.dat"), noise);
    ASSERT_EQ(testing_support::RunCommand("convert -size 32x32 xc:red " +
                                          testing_support::Quote(dir.File("red.png")))
                  .exitCode,
              0);
    const std::string mp4 = ClipOrFail({"whole.mp4", "25", 50, "-c:v libx264 -pix_fmt yuv420p"});
    auto bytes = ReadFileBytes(mp4);
    bytes.resize(bytes.size() / 2); // the index of an MP4 comes last
    WriteFileBytes(dir.File("truncated.mp4"), bytes);
    // A valid media file with sound but no video stream, which must be refused like the files that
    // are no media at all.
    ASSERT_EQ(testing_support::RunCommand("ffmpeg -nostdin -loglevel error -f lavfi -i sine=d=1 " +
                                          testing_support::Quote(dir.File("sound.mp3")))
                  .exitCode,
              0);
    WriteFileBytes(dir.File("text.dat"), std::vector<uint8_t>(4000, 'a'));
    WriteFileBytes(dir.File("empty.mpg"), {});

    // The last name is never written to the folder and stands for a file that does not exist.
    for (const char* name :
         {"noise.dat", "red.png", "truncated.mp4", "sound.mp3", "text.dat", "empty.mpg", "missing.avi"}) {
        MovieGraph graph;
        EXPECT_FALSE(graph.RenderFile(dir.File(name))) << name;
        double value = 0;
        // After a refused file the graph must answer as one with nothing open, so asking for a
        // position or starting a run fails too.
        EXPECT_FALSE(graph.GetPosition(value)) << name;
        EXPECT_FALSE(graph.Run()) << name;
    }
}

TEST(MovieGraph, CurrentImageIsAPackedBottomUp32BitPicture) {
    // Wider than high, so that swapping width and height would show in the header checks.
    const std::string clip =
        ClipOrFail({"size.mp4", "25", 10, "-c:v libx264 -pix_fmt yuv420p -vf scale=96:64"});
    MovieGraph graph;
    ASSERT_TRUE(graph.RenderFile(clip));
    ASSERT_EQ(graph.CurrentImageBytes(), 40u + 96u * 64u * 4u);
    // Sixteen bytes more than the picture needs, all set to 0xEE; the first of them is checked
    // later to see whether the copy ran over the end.
    std::vector<uint8_t> image(graph.CurrentImageBytes() + 16, 0xEE);
    EXPECT_FALSE(graph.GetCurrentImage(graph.CurrentImageBytes() - 1, image.data())) << "too small a buffer";
    // 0.12 s at 25 frames per second is frame 3. Its two set bits are both in the top row of
    // cells, which makes the order of the rows visible.
    ASSERT_TRUE(graph.SetPosition(0.12)); // frame 3
    ASSERT_TRUE(graph.GetCurrentImage(image.size(), image.data()));
    BitmapInfoHeader header;
    std::memcpy(&header, image.data(), sizeof header);
    EXPECT_EQ(header.biSize, 40u);
    EXPECT_EQ(header.biWidth, 96);
    EXPECT_EQ(header.biHeight, 64) << "positive: rows bottom-up";
    EXPECT_EQ(header.biPlanes, 1);
    EXPECT_EQ(header.biBitCount, 32);
    EXPECT_EQ(header.biCompression, 0u);
    EXPECT_EQ(header.biSizeImage, 96u * 64u * 4u);
    EXPECT_EQ(header.biClrUsed, 0u);
    EXPECT_EQ(image[graph.CurrentImageBytes()], 0xEE) << "nothing written past the picture";
    // The pattern was scaled to 96 wide: cell i of the top row is at x = 24 i + 12.
    const uint8_t* rows = image.data() + 40;
    // FrameNumberOf expects cells 16 pixels wide and here they are 24, so the number is read by
    // hand. Top row cells have their middle at y = 8, which is row 55 in memory. Rows stored
    // top-down would put the two white cells at 12 and 13 and give 12288 instead of 3.
    int number = 0;
    for (int cell = 0; cell < 16; ++cell) {
        const int x = (cell % 4) * 24 + 12;
        const int y = (cell / 4) * 16 + 8;
        if (rows[size_t(63 - y) * 96 * 4 + size_t(x) * 4 + 1] > 128)
            number |= 1 << cell;
    }
    EXPECT_EQ(number, 3) << "the top row of the picture is the last row in memory";
}

// A colourful clip 90 wide (8-bit rows padded by two bytes) on a table that holds some colours
// twice: each index is the nearest entry of the 32-bit picture's pixel, the lowest on a tie, for
// pictures made ahead after steps and for those made on a jump.
TEST(MovieGraph, IndexedImageHoldsTheNearestEntryOfEachPixel) {
    const std::string clip =
        ClipOrFail({"colours.mp4", "25", 12,
                    "-c:v libx264 -pix_fmt yuv420p -vf "
                    "\"scale=90:64,format=rgb24,geq=r='4*X':g='4*Y+8*N':b='255-2*X-2*Y'\""});
    MovieGraph graph;
    ASSERT_TRUE(graph.RenderFile(clip));
    ASSERT_TRUE(graph.Pause());
    // 1064 is the 40-byte header plus 256 entries of 4 bytes. Rows of 90 pixels are padded to 92,
    // a multiple of four.
    ASSERT_EQ(graph.IndexedImageBytes(), 1064u + 92u * 64u);
    std::mt19937 random(7);
    Palette colors;
    for (int i = 0; i < kPaletteEntries; ++i)
        colors[i] = RgbQuad{uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
    // Entries 200 to 255 repeat 50 to 105, so a colour nearest to one of them has at least two
    // equal answers, and the lower index must win.
    for (int i = 200; i < kPaletteEntries; ++i)
        colors[i] = colors[i - 150];
    // Searches the whole table for each pixel below and so serves as the measure for the graph's
    // own mapping.
    const NearestColorMap reference(colors, kPaletteEntries);

    std::vector<uint8_t> full(graph.CurrentImageBytes());
    std::vector<uint8_t> indexed(graph.IndexedImageBytes() + 16, 0xEE);
    EXPECT_FALSE(graph.GetIndexedImage(colors, graph.IndexedImageBytes() - 1, indexed.data()));
    double frameTime = 0;
    ASSERT_TRUE(graph.GetFrameTime(frameTime));
    // Steps from 0 to 4, a jump to 9, steps to 11, a jump back to 5 and one more step, so that
    // pictures after steps and after jumps are both checked.
    for (int n : {0, 1, 2, 3, 4, 9, 10, 11, 5, 6}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(graph.SetPosition(n * frameTime));
        // The 8-bit picture read last, so that the next frame's is made ahead in that form.
        ASSERT_TRUE(graph.GetCurrentImage(full.size(), full.data()));
        ASSERT_TRUE(graph.GetIndexedImage(colors, indexed.size(), indexed.data()));
        BitmapInfoHeader header;
        std::memcpy(&header, indexed.data(), sizeof header);
        EXPECT_EQ(header.biWidth, 90);
        EXPECT_EQ(header.biHeight, 64);
        EXPECT_EQ(header.biBitCount, 8);
        EXPECT_EQ(header.biSizeImage, 92u * 64u);
        // Compares the whole table, the repeated entries included: it must be copied as given and
        // not reduced to its distinct colours.
        EXPECT_EQ(std::memcmp(indexed.data() + 40, colors, sizeof colors), 0)
            << "the table follows the header";
        EXPECT_EQ(indexed[graph.IndexedImageBytes()], 0xEE) << "nothing written past the picture";
        // Wrong pixels are counted and reported once per frame; a check for each pixel could print
        // thousands of messages.
        int wrong = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 90; ++x) {
                // Both pictures are stored bottom-up, so the same y fits both without turning. The
                // 32-bit rows have no padding while the 8-bit rows are 92 bytes apart. Pixels are
                // stored blue, green, red, and the search takes red first.
                const uint8_t* pixel = full.data() + 40 + (size_t(y) * 90 + size_t(x)) * 4;
                const uint8_t index = indexed[1064 + size_t(y) * 92 + size_t(x)];
                wrong += index != reference.NearestByFullSearch(pixel[2], pixel[1], pixel[0]);
            }
        }
        EXPECT_EQ(wrong, 0) << "frame " << n;
    }
}

// A picture large enough to be mapped in bands of rows on several threads: every pixel takes the
// nearest entry all the same, on a random table with repeated colours (in bands) and on the
// standard one (by channel).
// Pure black and white, whose nearest entries are neither the first nor the last of the table, take
// those entries on the reading thread and on picture threads, frame after frame, as colours met
// again take what they took before.
TEST(MovieGraph, BlackAndWhiteTakeTheirNearestEntriesOnEveryThread) {
    // FFV1 is lossless and the frames are stored as RGB, so the cells can be pure black and white;
    // the counts further down make sure that they are.
    const std::string clip = ClipOrFail({"black-white.mkv", "25", 8, "-c:v ffv1 -pix_fmt bgr0"});
    MovieGraph graph;
    ASSERT_TRUE(graph.RenderFile(clip));
    ASSERT_TRUE(graph.Pause());
    std::mt19937 random(3);
    Palette colors;
    // Each channel lies between 64 and 191, so none of the random entries is close to black or
    // white. That leaves the four entries set below to compete for them.
    for (auto& entry : colors)
        entry = RgbQuad{uint8_t(64 + random() % 128), uint8_t(64 + random() % 128),
                        uint8_t(64 + random() % 128), 0};
    // Entries 0 and 255 are near misses at the two ends of the table, while 7 and 9 are exact.
    // Black must map to 7 and white to 9, so taking the first or last entry for them would be
    // noticed.
    colors[0] = RgbQuad{250, 250, 250, 0};
    colors[255] = RgbQuad{5, 5, 5, 0};
    colors[7] = RgbQuad{0, 0, 0, 0};
    colors[9] = RgbQuad{255, 255, 255, 0};
    const NearestColorMap reference(colors, kPaletteEntries);
    double frameTime = 0;
    ASSERT_TRUE(graph.GetFrameTime(frameTime));
    const size_t rowBytes = 64, pixels = 64 * 64;
    std::vector<uint8_t> full(graph.CurrentImageBytes());
    // Keeps the picture of each frame, once checked against the full search, as the reference for
    // the pass with picture threads.
    std::vector<std::vector<uint8_t>> pictures(8, std::vector<uint8_t>(graph.IndexedImageBytes()));
    int black = 0, white = 0;
    for (int n = 0; n < 8; ++n) {
        ASSERT_TRUE(graph.SetPosition(n * frameTime));
        ASSERT_TRUE(graph.GetCurrentImage(full.size(), full.data()));
        ASSERT_TRUE(graph.GetIndexedImage(colors, pictures[size_t(n)].size(), pictures[size_t(n)].data()));
        int wrong = 0;
        // At 64 pixels a row needs no padding, so i / 64 and i % 64 give the row and the column in
        // both pictures.
        for (size_t i = 0; i < pixels; ++i) {
            const uint8_t* pixel = full.data() + 40 + i * 4;
            black += pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0;
            white += pixel[0] == 255 && pixel[1] == 255 && pixel[2] == 255;
            wrong += pictures[size_t(n)][1064 + (i / 64) * rowBytes + i % 64] !=
                     reference.NearestByFullSearch(pixel[2], pixel[1], pixel[0]);
        }
        EXPECT_EQ(wrong, 0) << "frame " << n;
    }
    // Without at least one pixel of each pure colour, the comparison above would pass without
    // having tested what it is for.
    ASSERT_GT(black, 0);
    ASSERT_GT(white, 0);
    graph.SetPictureThreads(3);
    std::vector<uint8_t> indexed(graph.IndexedImageBytes());
    // Only the 8-bit form is read in this pass, frame after frame from the start. The whole packed
    // pictures are compared, with header and table.
    for (int n = 0; n < 8; ++n) {
        ASSERT_TRUE(graph.SetPosition(n * frameTime));
        ASSERT_TRUE(graph.GetIndexedImage(colors, indexed.size(), indexed.data()));
        EXPECT_EQ(indexed, pictures[size_t(n)]) << "frame " << n << " made on a picture thread";
    }
}

TEST(MovieGraph, LargeIndexedImagesMappedInBandsHoldTheNearestEntries) {
    // The colours change with x, y and the frame number, so neighbouring pixels and the two frames
    // put many different colours to the mapping.
    const std::string clip =
        ClipOrFail({"colours-large.mp4", "25", 2,
                    "-c:v libx264 -pix_fmt yuv420p -vf "
                    "\"scale=640:480,format=rgb24,geq=r='X/3':g='Y/2+40*N':b='255-X/5-Y/4'\""});
    MovieGraph graph;
    ASSERT_TRUE(graph.RenderFile(clip));
    ASSERT_TRUE(graph.Pause());
    std::mt19937 random(11);
    Palette randomColors;
    for (int i = 0; i < kPaletteEntries; ++i)
        randomColors[i] = RgbQuad{uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
    // Entries 180 to 255 repeat 60 to 135, which again makes ties that the lower index must win.
    for (int i = 180; i < kPaletteEntries; ++i)
        randomColors[i] = randomColors[i - 120];
    // A regular grid of 8 x 8 x 4 levels, with channel steps of 32, 32 and 64: entry 255 is (224,
    // 224, 192). Each channel can be rounded by itself here, which is not possible with the random
    // table.
    Palette standard;
    for (int i = 0; i < kPaletteEntries; ++i)
        standard[i] = RgbQuad{uint8_t(32 * (i % 8)), uint8_t(32 * ((i / 8) % 8)), uint8_t(64 * (i / 64)), 0};
    std::vector<uint8_t> full(graph.CurrentImageBytes());
    std::vector<uint8_t> indexed(graph.IndexedImageBytes());
    double frameTime = 0;
    ASSERT_TRUE(graph.GetFrameTime(frameTime));
    // Both tables are used on the same graph, so after the change a picture mapped with the first
    // table must not be returned for the second.
    for (const Palette* colors : {&randomColors, &standard}) {
        const NearestColorMap reference(*colors, kPaletteEntries);
        for (int n : {0, 1}) {
            ASSERT_TRUE(graph.SetPosition(n * frameTime));
            ASSERT_TRUE(graph.GetCurrentImage(full.size(), full.data()));
            ASSERT_TRUE(graph.GetIndexedImage(*colors, indexed.size(), indexed.data()));
            int wrong = 0;
            for (int y = 0; y < 480; ++y) {
                for (int x = 0; x < 640; ++x) {
                    const uint8_t* pixel = full.data() + 40 + (size_t(y) * 640 + size_t(x)) * 4;
                    // No padding is needed here, as 640 is a multiple of four.
                    const uint8_t index = indexed[1064 + size_t(y) * 640 + size_t(x)];
                    wrong += index != reference.NearestByFullSearch(pixel[2], pixel[1], pixel[0]);
                }
            }
            EXPECT_EQ(wrong, 0) << "frame " << n
                                << (colors == &standard ? ", standard table" : ", random table");
        }
    }
}

TEST(MovieGraph, DamagedStreamDecodesWhatItCan) {
    TempDir dir;
    for (const char* name : {"damaged.mp4", "damaged.ts", "damaged.mpg"}) {
        const std::string ext = std::filesystem::path(name).extension().string();
        // The MP4 index goes first, so that the damage hits the pictures.
        const std::string options = ext == ".mpg" ? "-c:v mpeg1video -bf 2 -g 12"
                                    : ext == ".mp4"
                                        ? "-c:v libx264 -g 12 -pix_fmt yuv420p -movflags +faststart"
                                        : "-c:v libx264 -g 12 -pix_fmt yuv420p";
        // Another test also uses the name whole.mp4, with other options. The cache adds a hash of
        // the command to the name, so the two clips do not mix.
        const std::string clip = ClipOrFail({std::string("whole") + ext, "25", 300, options});
        auto bytes = ReadFileBytes(clip);
        // Garbage over a tenth of the file, past its middle.
        std::mt19937 random(3);
        // The bytes from 60 to 70 per cent of the file are overwritten and its length stays the
        // same, so whatever lies in front and behind is still in its place.
        for (size_t i = bytes.size() * 6 / 10; i < bytes.size() * 7 / 10; ++i)
            bytes[i] = uint8_t(random());
        WriteFileBytes(dir.File(name), bytes);

        MovieGraph graph;
        // Damage in the middle must not keep the file from opening; only frames may be lost.
        ASSERT_TRUE(graph.RenderFile(dir.File(name))) << name;
        double frameTime = 0;
        ASSERT_TRUE(graph.GetFrameTime(frameTime));
        ASSERT_TRUE(graph.Pause());
        // Steps through the whole movie and counts the frames shown correctly. A fifth of the 300
        // is enough, since how far the damage spreads depends on the codec and on where the key
        // frames fall.
        int good = 0;
        for (int n = 0; n < 300; ++n)
            good += NumberAt(graph, n * frameTime) == n;
        // Jumps to the end, to the start and to places before, near and after the damage. The
        // results are not compared: what matters is that the calls return and that the first frame
        // can still be read afterwards.
        for (int n : {299, 0, 200, 100, 250, 190})
            (void)NumberAt(graph, n * frameTime);
        EXPECT_GE(good, 60) << name << ": the frames away from the damage still decode";
        EXPECT_EQ(NumberAt(graph, 0.0), 0) << name;
    }
}

// Records what the video window is given.
class RecordingSink : public VideoSink {
public:
    using Clock = std::chrono::steady_clock;
    // The frame number read from the picture, the position that came with it, and when and on
    // which thread it arrived.
    struct Shown {
        int number;
        double position;
        Clock::time_point when;
        std::thread::id thread;
    };

    // Runs on the graph's thread. Puts a header in front of the rows so that FrameNumberOf can
    // read them, and keeps just the number, not the pixels. FrameNumberOf works out the row length
    // from the width, so this expects rows of exactly 4 bytes a pixel.
    void ShowFrame(const VideoFrame& frame) override {
        std::vector<uint8_t> packed(40 + frame.rowBytes * size_t(frame.height));
        BitmapInfoHeader header;
        header.biWidth = frame.width;
        header.biHeight = frame.height;
        header.biBitCount = 32;
        std::memcpy(packed.data(), &header, 40);
        std::memcpy(packed.data() + 40, frame.rows, frame.rowBytes * size_t(frame.height));
        // Locked only now that the picture has been copied, so that a test asking for the frames
        // waits as briefly as possible. The number itself is still read under the lock.
        std::lock_guard lock(mutex);
        shown.push_back(
            {FrameNumberOf(packed.data()), frame.position, Clock::now(), std::this_thread::get_id()});
    }
    void PlaceWindow(int32_t left, int32_t top, int32_t width, int32_t height, bool visible) override {
        std::lock_guard lock(mutex);
        // The visibility becomes 1 or 0 so that one comparison of five numbers covers the whole
        // call.
        places.push_back({left, top, width, height, visible ? 1 : 0});
    }
    // Returns a copy made under the lock, so a test can go through it while further frames arrive.
    std::vector<Shown> Frames() {
        std::lock_guard lock(mutex);
        return shown;
    }

    std::mutex mutex;
    std::vector<Shown> shown;
    std::vector<std::vector<int>> places;
};

TEST(MovieGraph, VideoWindowStartsAtTheVideoSizeAndTellsItsOwner) {
    const std::string clip = ClipOrFail({"window.mp4", "25", 10, "-c:v libx264 -pix_fmt yuv420p"});
    RecordingSink sink;
    MovieGraph graph;
    ASSERT_TRUE(graph.RenderFile(clip));
    int32_t l = -1, t = -1, w = -1, h = -1;
    graph.GetWindowPosition(l, t, w, h);
    EXPECT_EQ(std::vector<int>({l, t, w, h}), std::vector<int>({0, 0, 64, 64}));
    EXPECT_FALSE(graph.IsWindowVisible());

    graph.SetWindowOwner(&sink);
    graph.SetWindowPosition(0, 0, 129, 129);
    graph.SetWindowVisible(true);
    graph.GetWindowPosition(l, t, w, h);
    EXPECT_EQ(std::vector<int>({l, t, w, h}), std::vector<int>({0, 0, 129, 129}));
    ASSERT_TRUE(graph.Pause());
    ASSERT_TRUE(graph.SetPosition(0.2));
    std::vector<uint8_t> image(graph.CurrentImageBytes());
    ASSERT_TRUE(graph.GetCurrentImage(image.size(), image.data()));
    // The window may show the first frame before the one at the position arrives.
    const auto showsFrame5 = [&] {
        const auto shown = sink.Frames();
        return !shown.empty() && shown.back().number == 5;
    };
    for (int i = 0; i < 300 && !showsFrame5(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto frames = sink.Frames();
    ASSERT_FALSE(frames.empty()) << "paused, setting the position shows the frame";
    EXPECT_EQ(frames.back().number, 5);
    EXPECT_NE(frames.back().thread, std::this_thread::get_id()) << "frames arrive on the graph's thread";
    {
        std::lock_guard lock(sink.mutex);
        ASSERT_GE(sink.places.size(), 3u);
        EXPECT_EQ(sink.places.front(), std::vector<int>({0, 0, 64, 64, 0}));
        EXPECT_EQ(sink.places.back(), std::vector<int>({0, 0, 129, 129, 1}));
    }

    graph.SetWindowOwner(nullptr);
    const size_t before = sink.Frames().size();
    ASSERT_TRUE(graph.SetPosition(0.3));
    ASSERT_TRUE(graph.GetCurrentImage(image.size(), image.data()));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(sink.Frames().size(), before) << "a detached owner is not called";
}

TEST(MovieGraph, RunningFollowsTheClockAndStaysAtTheEnd) {
    const std::string clip = ClipOrFail({"run.mp4", "25", 15, "-c:v libx264 -bf 2 -g 5 -pix_fmt yuv420p"});
    RecordingSink sink;
    MovieGraph graph;
    ASSERT_TRUE(graph.RenderFile(clip));
    graph.SetWindowOwner(&sink);
    graph.SetWindowVisible(true);
    ASSERT_TRUE(graph.Pause());
    ASSERT_TRUE(graph.SetPosition(0.2)); // frame 5
    std::vector<uint8_t> image(graph.CurrentImageBytes());
    ASSERT_TRUE(graph.GetCurrentImage(image.size(), image.data()));
    // Lets the frame of the paused position reach the sink before the count is taken, so that it
    // is not mistaken for a frame of the run.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const size_t shownBefore = sink.Frames().size();

    // Taken before Run, so the measured time is never shorter than the time the graph has been
    // running. This matters for the check that frames are not early.
    const auto start = RecordingSink::Clock::now();
    ASSERT_TRUE(graph.Run());
    EXPECT_EQ(graph.GetState(), MovieState::Running);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    double p = 0;
    ASSERT_TRUE(graph.GetPosition(p));
    const double elapsed = std::chrono::duration<double>(RecordingSink::Clock::now() - start).count();
    EXPECT_NEAR(p, 0.2 + elapsed, 0.03) << "the position follows a steady clock from where the run started";

    // About 0.55 s after the start at 0.2 s, the clock alone would stand near 0.75 s, past the 15
    // frames / 25 = 0.6 s of the movie.
    std::this_thread::sleep_for(std::chrono::milliseconds(400)); // well past the end at 0.6 s
    ASSERT_TRUE(graph.GetPosition(p));
    EXPECT_DOUBLE_EQ(p, 0.6) << "at the end the position stays at the duration";
    EXPECT_EQ(graph.GetState(), MovieState::Running);
    ASSERT_TRUE(graph.GetCurrentImage(image.size(), image.data()));
    EXPECT_EQ(FrameNumberOf(image.data()), 14);

    const auto frames = sink.Frames();
    ASSERT_GT(frames.size(), shownBefore);
    // Frame 5 was already shown while paused, so the run must go on with a higher number. Gaps are
    // accepted, since a slow machine may drop frames, but a repeat or a step back is not.
    int previous = 5;
    for (size_t i = shownBefore; i < frames.size(); ++i) {
        const auto& f = frames[i];
        EXPECT_GT(f.number, previous) << "frames are shown in order, each once";
        previous = f.number;
        // Rounded to the nearest number, because a position such as 0.24 times 25 can come out
        // slightly below 6.
        EXPECT_EQ(f.number, int(std::lround(f.position * 25)));
        // A frame is due at its position less the 0.2 s at which the run began: frame 10, at 0.4
        // s, after 0.2 s. Only early frames fail, with 5 ms of leeway; a late one may be the
        // machine's doing.
        const double at = std::chrono::duration<double>(f.when - start).count();
        EXPECT_GE(at, f.position - 0.2 - 0.005) << "frame " << f.number << " is not shown before its time";
        EXPECT_NE(f.thread, std::this_thread::get_id());
    }
    EXPECT_EQ(previous, 14) << "the run reaches the last frame";

    // Paused, the frame at the position again; running from the start, the clock restarts there.
    ASSERT_TRUE(graph.SetPosition(0.0));
    std::this_thread::sleep_for(std::chrono::milliseconds(130));
    ASSERT_TRUE(graph.Pause());
    ASSERT_TRUE(graph.GetPosition(p));
    EXPECT_GT(p, 0.1);
    EXPECT_LT(p, 0.6);
    ASSERT_TRUE(graph.GetCurrentImage(image.size(), image.data()));
    // Cut off rather than rounded, as a position between two frames shows the earlier one: 0.13 *
    // 25 = 3.25 gives frame 3.
    EXPECT_EQ(FrameNumberOf(image.data()), int(p * 25));
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    double later = 0;
    ASSERT_TRUE(graph.GetPosition(later));
    EXPECT_EQ(later, p) << "paused, the position stands";
}

// Records the sound it is given.
class RecordingAudio : public AudioOutput {
public:
    // hasDevice becomes the answer of Start, so one class can play both a working device and a
    // missing one.
    explicit RecordingAudio(bool hasDevice) : m_hasDevice(hasDevice) {}
    // Counts the attempt even when there is no device, so a test can see that the graph asked once
    // and did not try again.
    bool Start(const AudioFormat& f) override {
        std::lock_guard lock(mutex);
        ++starts;
        format = f;
        return m_hasDevice;
    }
    void Write(const int16_t* samples, size_t frameCount, double position) override {
        std::lock_guard lock(mutex);
        // After a Start that returned false, the graph must not send any sound.
        EXPECT_TRUE(m_hasDevice);
        if (positions.empty())
            first = position;
        positions.push_back(position);
        // A sound frame holds one sample for each channel, so the number of samples is the
        // product. They are widened to int first, because the absolute value of -32768 does not
        // fit in 16 bits.
        for (size_t i = 0; i < frameCount * size_t(format.channels); ++i)
            peak = std::max(peak, std::abs(int(samples[i])));
        frames += frameCount;
    }
    void Stop() override {
        std::lock_guard lock(mutex);
        ++stops;
    }

    std::mutex mutex;
    int starts = 0;
    int stops = 0;
    AudioFormat format;
    size_t frames = 0;
    int peak = 0;
    double first = -1;
    std::vector<double> positions;

private:
    bool m_hasDevice;
};

TEST(MovieGraph, SoundPlaysWhileRunningAndNoDeviceIsSilent) {
    const std::string clip =
        ClipOrFail({"sound.mp4", "25", 25, "-c:v libx264 -pix_fmt yuv420p -c:a aac -ac 1",
                    "-f lavfi -i sine=frequency=440:sample_rate=22050:d=1"});
    // Outlives the graph that is given its address, being declared before it.
    RecordingAudio audio(true);
    MovieGraph graph;
    ASSERT_TRUE(graph.RenderFile(clip));
    graph.SetAudioOutput(&audio);
    ASSERT_TRUE(graph.Pause());
    ASSERT_TRUE(graph.SetPosition(0.4));
    ASSERT_TRUE(graph.Run());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(graph.Pause());
    // Gives the graph's threads time to deliver the end of the sound before the counts are read.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    {
        std::lock_guard lock(audio.mutex);
        EXPECT_EQ(audio.starts, 1);
        EXPECT_EQ(audio.stops, 1) << "pausing ends the sound";
        EXPECT_EQ(audio.format.sampleRate, 22050);
        EXPECT_EQ(audio.format.channels, 1);
        // 0.3 s at 22050 per second are 6615 frames. More is expected, since sound has to be
        // handed over before it is due.
        EXPECT_GT(audio.frames, 22050u * 3 / 10) << "at least the sound of the time run";
        // An eighth of 32768 is 4096; the lower limit leaves room for what the lossy AAC coding
        // changes.
        EXPECT_GT(audio.peak, 3000) << "the test sine has an eighth of full scale";
        EXPECT_NEAR(audio.first, 0.4, 0.05) << "the sound starts where the run starts";
        EXPECT_TRUE(std::is_sorted(audio.positions.begin(), audio.positions.end()));
    }

    RecordingAudio noDevice(false);
    MovieGraph silent;
    ASSERT_TRUE(silent.RenderFile(clip));
    silent.SetAudioOutput(&noDevice);
    // Run is called without a Pause before it, so a graph that has just been opened must be able
    // to start by itself.
    ASSERT_TRUE(silent.Run());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    double p = 0;
    ASSERT_TRUE(silent.GetPosition(p));
    EXPECT_GT(p, 0.15) << "without a device the movie still runs";
    // Stopping must not close the movie: a picture can still be read from it afterwards.
    ASSERT_TRUE(silent.Stop());
    std::vector<uint8_t> image(silent.CurrentImageBytes());
    ASSERT_TRUE(silent.GetCurrentImage(image.size(), image.data()));
    // Declared last and so released first, before the graph is destroyed. Its destructor may still
    // call the output, which takes the same mutex.
    std::lock_guard lock(noDevice.mutex);
    EXPECT_EQ(noDevice.starts, 1);
    EXPECT_TRUE(noDevice.positions.empty());
}

} // namespace
