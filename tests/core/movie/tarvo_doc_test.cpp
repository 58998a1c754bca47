/*
 * Opens small generated clips through CTarvoDoc and compares the resulting document state with
 * values worked out from the clip's frame rate and length. Each clip's pictures carry their own
 * frame number, so a test can seek, fetch a picture into m_image and read back which frame really
 * arrived. Pictures come either from the movie graph or from a screen copy supplied by a fake
 * screen, and the two leave different header sizes and row offsets behind. Counters and a
 * recording prompt stand in for the application, so open counts, autoplay state and messages can
 * be checked after each step. A document has to be opened before frames are fetched.
 */
#include "documents/TarvoDoc.h"

#include "documents/Palette.h"
#include "movie_clips.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

using movie_clips::ClipSpec;
using movie_clips::FrameNumberOf;
using movie_clips::MakeClip;
using testing_support::ReadFileBytes;
using testing_support::RecordingPrompt;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

constexpr const char* kCannotOpen = "ファイルが開けません";
constexpr const char* kCannotRead = "画像データが読み出せません";

// Uses EXPECT rather than ASSERT because the fatal form cannot be used in a function that returns
// a value. On failure the reason from MakeClip is printed and the empty path goes on to the
// caller.
std::string Clip(const ClipSpec& clipSpec) {
    std::string error;
    const std::string path = MakeClip(clipSpec, &error);
    EXPECT_FALSE(path.empty()) << error;
    return path;
}

// 150 frames at 15 per second last exactly 10 seconds. Key frames are at most 12 frames apart and
// B-frames are allowed, so reaching an arbitrary frame usually means decoding from an earlier one,
// which is what the seeking tests rely on.
const ClipSpec kKeyFrames12 = {"doc-h264.mp4", "15", 150, "-c:v libx264 -bf 2 -g 12 -pix_fmt yuv420p"};

// Member order matters: environment is built from counters and prompt, and doc from environment,
// so each must be declared after what it uses. Destruction then runs the other way, with doc going
// first.
struct MovieDocFixture : ::testing::Test {
    AppCounters counters;
    RecordingPrompt prompt;
    DocumentEnvironment environment{counters, prompt};
    CTarvoDoc doc{environment};

    // Runs after every test, including those that closed doc themselves or never opened it, so
    // OnCloseDocument has to accept a repeated call and a call without an open movie.
    void TearDown() override { doc.OnCloseDocument(); }
    void Open(const ClipSpec& clipSpec) { ASSERT_TRUE(doc.OnOpenDocument(Clip(clipSpec))) << clipSpec.name; }
    // The number the picture in m_image shows, its rows where the document says they start.
    int ImageNumber() {
        LockedFrame frame(doc.m_image);
        // -1 can never equal an expected frame number, as those start at 0, so a failed lock shows
        // up as a mismatch.
        if (!frame)
            return -1;
        const BitmapInfoHeader& header = frame.Info()->bmiHeader;
        // The offset is 40 after GrabFrame has read from the graph and 0 after LoadFrame. Adding
        // it here lets one helper serve both.
        return movie_clips::FrameNumberOfRows(header.biWidth, header.biHeight, header.biBitCount,
                                              frame.Bits() + doc.m_nImageBitsOffset);
    }
};

// Expected results for one clip. The interval is the frame time in whole milliseconds, cut off
// rather than rounded: 1/15 s is 66.67 ms and gives 66.
struct TimingCase {
    ClipSpec clipSpec;
    int32_t frames;
    int32_t interval;
    double frameTime;
};

// MovieDocFixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class MovieDocTiming : public MovieDocFixture, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(MovieDocTiming, FrameCountAndSaveIntervalComeFromTheFrameTime) {
    const TimingCase& c = GetParam();
    Open(c.clipSpec);
    EXPECT_EQ(doc.m_nFrameCount, c.frames);
    EXPECT_EQ(doc.m_save.nInterval, c.interval);
    EXPECT_NEAR(doc.m_dFrameTime, c.frameTime, 1e-12);
}

// In the shortened clip a frame lasts 1001 ticks of 1/30000 s, and the setts filter cuts packet
// 119 to 881. That makes 119 * 1001 + 881 = 120000 ticks, exactly 4 s, and 120000 / 1001 = 119.88.
// Without B-frames packets are stored in display order, so packet 119 is also the last picture
// shown.
INSTANTIATE_TEST_SUITE_P(
    Movies, MovieDocTiming,
    ::testing::Values(
        // 15 frames per second over 10 seconds.
        TimingCase{kKeyFrames12, 150, 66, 1.0 / 15},
        // 29.97 per second: 120 whole frames are 4.004 s, which must not count as 119.99... frames.
        TimingCase{
            {"doc-2997.mp4", "30000/1001", 120, "-c:v libx264 -pix_fmt yuv420p"}, 120, 33, 1001.0 / 30000},
        // A 4-second movie at 29.97 (its last frame cut short) is 119.88 frame times: truncated.
        TimingCase{{"doc-2997-4s.mp4", "30000/1001", 120, "-c:v libx264 -bf 0 -video_track_timescale 30000",
                    "", "-c copy -bsf:v \"setts=duration='if(eq(N\\,119)\\,881\\,DURATION)'\""},
                   119,
                   33,
                   1001.0 / 30000},
        TimingCase{{"doc-mpeg1.mpg", "25", 60, "-c:v mpeg1video -bf 2 -g 12"}, 60, 40, 1.0 / 25}),
    [](const ::testing::TestParamInfo<TimingCase>& param) { return std::to_string(param.index); });

TEST_F(MovieDocFixture, OpensStoppedWithTheDefaultsAndNoFrameRead) {
    // Starting from OPEN_NEXT shows that opening itself moves the state to OPENED; closing at the
    // end of the test moves it on to DONE.
    counters.m_nAutoPlayState = AUTOPLAY_OPEN_NEXT;
    Open(kKeyFrames12);
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_EQ(counters.m_nOpenDocs, 1);
    EXPECT_EQ(counters.m_nAutoPlayState, AUTOPLAY_OPENED);
    ASSERT_TRUE(doc.m_pGraph);
    EXPECT_EQ(doc.m_pGraph->GetState(), MovieState::Stopped);
    EXPECT_EQ(doc.m_nCurFrame, 0);
    EXPECT_NE(doc.m_hDrawDib, nullptr);
    EXPECT_EQ(doc.m_dDuration, 10.0);
    EXPECT_EQ(doc.m_nVideoWindowWidth, 64);
    EXPECT_EQ(doc.m_nVideoWindowHeight, 64);
    // Room for one 32-bit picture, 64 * 4 * 64 = 16384 bytes, plus 1064 bytes for a 40-byte header
    // and 256 palette entries of 4 bytes.
    EXPECT_EQ(doc.m_nImageBytes, 64 * 4 * 64 + 1064);
    EXPECT_EQ(doc.m_bWindowEnlarged, 0);
    EXPECT_EQ(doc.m_bImageReadFailed, 0);
    EXPECT_EQ(doc.m_dwFlags, FDF_PAL_STANDARD);
    EXPECT_EQ(doc.m_save.nFrameSelect, SAVE_CURRENT);
    EXPECT_EQ(doc.m_nPlayInterval, 100);

    {
        // Only size and video size in the header; the first grab fills the rest.
        LockedFrame frame(doc.m_image);
        ASSERT_TRUE(frame);
        BitmapInfo256 expected{};
        // memcmp looks at raw bytes, so every byte is cleared first, including any defaults the
        // header type gives its members. Only the three fields set below may then differ from
        // zero.
        std::memset(static_cast<void*>(&expected), 0, sizeof expected);
        expected.bmiHeader.biSize = 40;
        expected.bmiHeader.biWidth = 64;
        expected.bmiHeader.biHeight = 64;
        EXPECT_EQ(std::memcmp(frame.Info(), &expected, sizeof expected), 0);
        EXPECT_EQ(BlockSize(doc.m_image.hBits), size_t(doc.m_nImageBytes));
    }

    Palette standard;
    BuildStandardPalette(standard);
    EXPECT_EQ(std::memcmp(doc.m_outputPalette, standard, sizeof standard), 0);
    EXPECT_EQ(std::memcmp(doc.m_pOutHeader->bmiColors, standard, sizeof standard), 0);
    // A count of 1 means that both header blocks are still locked after opening has returned.
    EXPECT_EQ(BlockLockCount(doc.m_hOutHeader), 1);
    EXPECT_EQ(BlockLockCount(doc.m_hFxHeader), 1);

    doc.OnCloseDocument();
    EXPECT_FALSE(doc.m_pGraph);
    EXPECT_EQ(counters.m_nOpenDocs, 0);
    EXPECT_EQ(counters.m_nAutoPlayState, AUTOPLAY_DONE);
}

TEST_F(MovieDocFixture, WhatIsNoMovieSaysSoAndLeavesNoDocument) {
    TempDir dir;
    // The generator has a fixed seed, so the noise is the same in every run and a failure can be
    // repeated.
    std::vector<uint8_t> noise(30000);
    uint32_t x = 12345;
    for (auto& b : noise)
        b = uint8_t((x = x * 1103515245 + 12345) >> 16);
    WriteFileBytes(dir.File("noise.dat"), noise);
    ASSERT_EQ(testing_support::RunCommand("convert -size 16x16 xc:blue " +
                                          testing_support::Quote(dir.File("blue.png")))
                  .exitCode,
              0);
    auto mp4 = ReadFileBytes(Clip(kKeyFrames12));
    // Keeps the first two thirds of a valid clip, so the file begins like a real movie but lacks
    // its end.
    mp4.resize(mp4.size() * 2 / 3);
    WriteFileBytes(dir.File("cut.mp4"), mp4);

    for (const char* name : {"noise.dat", "blue.png", "cut.mp4"}) {
        // Each file gets its own counters, prompt and document, so exactly one message can be
        // expected per name and nothing carries over from the file before.
        AppCounters localCounters;
        RecordingPrompt localPrompt;
        DocumentEnvironment env{localCounters, localPrompt};
        CTarvoDoc movie(env);
        EXPECT_FALSE(movie.OnOpenDocument(dir.File(name))) << name;
        EXPECT_EQ(localPrompt.messages, std::vector<std::string>{kCannotOpen}) << name;
        // Closing after a failed open must leave the count at 0 and not take it below.
        movie.OnCloseDocument();
        EXPECT_FALSE(movie.m_pGraph) << name;
        EXPECT_EQ(localCounters.m_nOpenDocs, 0) << name;
        EXPECT_EQ(movie.m_image.hHeader, nullptr) << name;
    }

    // A file that cannot be opened at all fails before any graph exists, silently.
    EXPECT_FALSE(doc.OnOpenDocument(dir.File("missing.mpg")));
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_FALSE(doc.m_pGraph);
}

TEST_F(MovieDocFixture, GrabReadsThePacked32BitFrameAtThePosition) {
    Open(kKeyFrames12);
    ASSERT_TRUE(doc.m_pGraph->Pause());
    // The order mixes long jumps, a single step back from 12 to 11 and the very last frame, so a
    // reader that only moves forward or returns the previous picture would be caught.
    for (int n : {0, 37, 12, 11, 149, 100}) {
        ASSERT_TRUE(doc.m_pGraph->SetPosition(doc.FramePosition(n)));
        // Both ends of a ScreenRect belong to it, so 0 to 63 spans 64 pixels, the full video
        // width.
        ASSERT_TRUE(doc.GrabFrame(ScreenRect{0, 0, 63, 63}));
        EXPECT_EQ(doc.m_nImageHeaderSize, 40);
        EXPECT_EQ(doc.m_nImageBitsOffset, 40);
        EXPECT_EQ(ImageNumber(), n);
    }
    LockedFrame frame(doc.m_image);
    const BitmapInfoHeader& header = frame.Info()->bmiHeader;
    EXPECT_EQ(header.biBitCount, 32);
    EXPECT_EQ(header.biWidth, 64);
    EXPECT_EQ(header.biHeight, 64);
    EXPECT_EQ(header.biPlanes, 1);
    EXPECT_EQ(header.biSizeImage, 64u * 64u * 4u);
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_EQ(doc.m_bImageReadFailed, 0);
}

TEST_F(MovieDocFixture, LoadFramePositionsOnTheCurrentFrameNeverBeyondTheEnd) {
    Open(kKeyFrames12);
    for (int n : {0, 100, 13, 149}) {
        // Only the frame number is set; LoadFrame has to pause the stopped graph, seek and fetch
        // the picture by itself. Unlike GrabFrame it leaves the rows at offset 0.
        doc.m_nCurFrame = n;
        ASSERT_TRUE(doc.LoadFrame());
        EXPECT_EQ(doc.m_nImageBitsOffset, 0) << "rows at the start, as every kind keeps them";
        EXPECT_EQ(doc.m_nImageHeaderSize, 40);
        EXPECT_EQ(ImageNumber(), n);
    }
    EXPECT_EQ(doc.m_pGraph->GetState(), MovieState::Paused);
    // Positions are limited to the duration, so frames 150 and 400 both map to 10.0 s. Loading
    // there still has to deliver a picture, the last one, 149.
    doc.m_nCurFrame = 150; // the position one past the last frame: the duration
    EXPECT_DOUBLE_EQ(doc.FramePosition(150), 10.0);
    EXPECT_DOUBLE_EQ(doc.FramePosition(400), 10.0);
    ASSERT_TRUE(doc.LoadFrame());
    EXPECT_EQ(ImageNumber(), 149);
}

TEST_F(MovieDocFixture, FailedReadsRetryForAboutTwoSecondsThenSaySoOnce) {
    Open(kKeyFrames12);
    ASSERT_TRUE(doc.m_pGraph->Pause());
    {
        // The lock lives only in this block, so m_image is unlocked again before GrabFrame needs
        // it.
        LockedFrame frame(doc.m_image);
        doc.EnlargeVideoWindow(frame.Info()->bmiHeader);
    }
    EXPECT_EQ(doc.m_bWindowEnlarged, 0) << "nothing happens before a read has failed";

    // A frame needs at least 16384 bytes, so 1000 makes the reads fail without touching the movie
    // or the graph.
    doc.m_nImageBytes = 1000; // no frame fits: every read fails
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(doc.GrabFrame(ScreenRect{0, 0, 63, 63}));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The waits add up to 2.3 s, and the lower bound leaves 50 ms for timer tolerance. The upper
    // bound catches additional rounds of waiting.
    EXPECT_GE(seconds, 2.25) << "23 waits of 100 ms";
    EXPECT_LT(seconds, 3.5);
    EXPECT_EQ(prompt.messages, std::vector<std::string>{kCannotRead});
    EXPECT_EQ(doc.m_bImageReadFailed, 1);
    EXPECT_EQ(doc.m_bWindowEnlarged, 0) << "a window enlarged for the read is restored after it";

    doc.m_nImageBytes = 64 * 4 * 64 + 1064;
    ASSERT_TRUE(doc.GrabFrame(ScreenRect{0, 0, 63, 63}));
    EXPECT_EQ(doc.m_bImageReadFailed, 1) << "never cleared while the document is open";
}

TEST_F(MovieDocFixture, EnlargingOnlyAfterAFailureAndOnlyAtTheVideoSizeInOneDirection) {
    Open(kKeyFrames12);
    // Setting the flag by hand spares the test the two seconds that a really failed read takes.
    doc.m_bImageReadFailed = 1;
    // 70 and 72 differ from each other and from the video's 64, so the checks can tell which size
    // was applied, and in which direction.
    doc.m_nVideoWindowWidth = 70; // as if the window had a border
    doc.m_nVideoWindowHeight = 72;
    BitmapInfoHeader header;
    header.biWidth = 64;
    header.biHeight = 64;
    int32_t l, t, w, h;

    // Neither side equals 64, so the window is left alone. In the next case the width alone
    // matches, and that is enough to enlarge it and move it to the origin.
    doc.m_pGraph->SetWindowPosition(0, 0, 128, 128); // a zoomed display
    doc.EnlargeVideoWindow(header);
    EXPECT_EQ(doc.m_bWindowEnlarged, 0);
    doc.m_pGraph->GetWindowPosition(l, t, w, h);
    EXPECT_EQ(w, 128);

    doc.m_pGraph->SetWindowPosition(5, 5, 64, 128); // the video's own width
    doc.EnlargeVideoWindow(header);
    EXPECT_EQ(doc.m_bWindowEnlarged, 1);
    doc.m_pGraph->GetWindowPosition(l, t, w, h);
    EXPECT_EQ(std::vector<int>({l, t, w, h}), std::vector<int>({0, 0, 70, 72}));

    doc.RestoreVideoWindow(header);
    EXPECT_EQ(doc.m_bWindowEnlarged, 0);
    doc.m_pGraph->GetWindowPosition(l, t, w, h);
    EXPECT_EQ(std::vector<int>({l, t, w, h}), std::vector<int>({0, 0, 64, 64}));
    // The flag was cleared by the first restore, so this second one must leave the odd size of 10
    // untouched.
    doc.m_pGraph->SetWindowPosition(0, 0, 10, 10);
    doc.RestoreVideoWindow(header);
    doc.m_pGraph->GetWindowPosition(l, t, w, h);
    EXPECT_EQ(w, 10) << "restoring does nothing unless the window was enlarged";
}

// A screen of 128 x 128: red on the left half, blue on the right.
class FakeScreen : public ScreenCapture {
public:
    bool useCapture = true;
    bool canCopy = true;
    // Rectangles are recorded before canCopy is looked at, so refused copies count as well.
    std::vector<ScreenRect> asked;

    bool UseCapture() const override { return useCapture; }
    std::unique_ptr<DibSurface> CopyScreen(const ScreenRect& rect) override {
        asked.push_back(rect);
        if (!canCopy)
            return nullptr;
        BitmapInfoHeader header;
        // The right and bottom edges are inclusive: 300 to 427 gives 427 - 300 + 1 = 128 pixels.
        header.biWidth = rect.right - rect.left + 1;
        header.biHeight = rect.bottom - rect.top + 1;
        header.biBitCount = 32;
        auto surface = DibSurface::Create(header, nullptr);
        for (int y = 0; y < surface->Height(); ++y)
            for (int x = 0; x < surface->Width(); ++x)
                (void)SetPixel(*surface, x, y,
                               x < surface->Width() / 2 ? MakeColorRef(255, 0, 0) : MakeColorRef(0, 0, 255));
        return surface;
    }
};

TEST_F(MovieDocFixture, CaptureCopiesTheScreenScaledBackToTheVideoSize) {
    FakeScreen screen;
    doc.SetScreenCapture(&screen);
    Open(kKeyFrames12);
    ASSERT_TRUE(doc.m_pGraph->Pause());
    // The view at 200 %: its client area plus one pixel each way is 128 x 128.
    ASSERT_TRUE(doc.GrabFrame(ScreenRect{300, 200, 427, 327}));
    ASSERT_EQ(screen.asked.size(), 1u);
    EXPECT_EQ(screen.asked[0].left, 300);
    EXPECT_EQ(screen.asked[0].bottom, 327);
    // A captured picture has the full header of 40 + 256 * 4 = 1064 bytes and its rows at the
    // start, whereas a picture read from the graph has 40 for both values.
    EXPECT_EQ(doc.m_nImageHeaderSize, 1064);
    EXPECT_EQ(doc.m_nImageBitsOffset, 0);
    {
        LockedFrame frame(doc.m_image);
        const BitmapInfoHeader& header = frame.Info()->bmiHeader;
        // The fake surface is 32 bits deep, so 24 here shows that the capture was converted as
        // well as scaled.
        EXPECT_EQ(header.biBitCount, 24);
        EXPECT_EQ(header.biWidth, 64);
        EXPECT_EQ(header.biHeight, 64);
        EXPECT_EQ(header.biSizeImage, 64u * 3u * 64u);
        EXPECT_EQ(header.biClrUsed, 0u);
        const DibSource picture = frame.Source();
        EXPECT_EQ(GetPixel(picture, 0, 0), MakeColorRef(255, 0, 0));
        // Halving 128 columns to 64 puts the colour edge between columns 31 and 32, so these two
        // neighbours would reveal a shift of a single pixel.
        EXPECT_EQ(GetPixel(picture, 31, 63), MakeColorRef(255, 0, 0));
        EXPECT_EQ(GetPixel(picture, 32, 0), MakeColorRef(0, 0, 255));
        EXPECT_EQ(GetPixel(picture, 63, 63), MakeColorRef(0, 0, 255));
    }

    screen.canCopy = false;
    ASSERT_TRUE(doc.GrabFrame(ScreenRect{0, 0, 63, 63}));
    {
        LockedFrame frame(doc.m_image);
        EXPECT_EQ(frame.Info()->bmiHeader.biBitCount, 24);
        EXPECT_EQ(GetPixel(frame.Source(), 0, 0), MakeColorRef(0, 0, 0)) << "nothing copied: a black picture";
    }

    // The option is asked anew at every grab.
    screen.useCapture = false;
    ASSERT_TRUE(doc.m_pGraph->SetPosition(doc.FramePosition(21)));
    ASSERT_TRUE(doc.GrabFrame(ScreenRect{0, 0, 63, 63}));
    // Still the two requests from before, the refused one included: this grab went to the graph,
    // as the offset of 40 confirms.
    EXPECT_EQ(screen.asked.size(), 2u);
    EXPECT_EQ(doc.m_nImageBitsOffset, 40);
    EXPECT_EQ(ImageNumber(), 21);
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(MovieDocFixture, TwoMoviesKeepTheirOwnGraphAndState) {
    Open(kKeyFrames12);
    CTarvoDoc other(environment);
    ASSERT_TRUE(other.OnOpenDocument(Clip({"doc-other.avi", "25", 30, "-c:v mjpeg"})));
    EXPECT_EQ(counters.m_nOpenDocs, 2);
    EXPECT_EQ(other.m_nFrameCount, 30);
    // Both frame numbers are set before either document loads, and the other movie's picture is
    // examined only after doc has loaded its own, so shared position or picture memory would show.
    other.m_nCurFrame = 29;
    doc.m_nCurFrame = 3;
    ASSERT_TRUE(other.LoadFrame());
    ASSERT_TRUE(doc.LoadFrame());
    EXPECT_EQ(ImageNumber(), 3);
    {
        LockedFrame frame(other.m_image);
        EXPECT_EQ(movie_clips::FrameNumberOfRows(64, 64, 32, frame.Bits()), 29);
    }
    // TearDown closes only doc, so the second document has to be closed here.
    other.OnCloseDocument();
    EXPECT_EQ(counters.m_nOpenDocs, 1);
}

} // namespace
