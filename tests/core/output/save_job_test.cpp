/*
 * Runs whole saves into a temporary directory and reads the result back, so the checks rest on the
 * written files and not only on the job's own reports. A save is begun with StartGif and then
 * driven by repeated Step calls, each writing one frame, until Finished; Abort or destroying the
 * job ends it early. The in-memory documents colour their frames by number, which lets a decoded
 * file be turned back into a list of frame indices. The last test saves a real GIF document under
 * different thread counts and compares the bytes.
 */
#include "output/SaveJob.h"

#include "../documents/gif_test_files.h"
#include "GiflibFiles.h"
#include "documents/GifDoc.h"
#include "memory_doc.h"
#include "output/SaveCommand.h"
#include "platform/io/ThreadBudget.h"

#include <gtest/gtest.h>

#include <numeric>

using output_test::MemoryDoc;
using output_test::Picture;
using testing_support::ReadFileBytes;
using testing_support::ReadWithGiflib;
using testing_support::RecordingPrompt;
using testing_support::TempDir;

namespace {

TEST(SaveRange, ClampsTheSettingsToTheFrames) {
    struct Case {
        int32_t select, start, end, current;
        int32_t first, last;
    };
    // Settings count frames from 1, results from 0, here with 10 frames and the current one last
    // in each input. The start is held inside the document at both ends (-7 gives 0, 15 gives 9),
    // but the end only at the top (99 gives 9). An end before the start is kept, so 6-3 becomes 5
    // and 2, and -4 becomes -5.
    const Case cases[] = {
        {SAVE_ALL, 4, 2, 3, 0, 9},    {SAVE_CURRENT, 1, 10, 6, 6, 6}, {SAVE_RANGE, 3, 5, 0, 2, 4},
        {SAVE_RANGE, 0, 2, 0, 0, 1},  {SAVE_RANGE, -7, 2, 0, 0, 1},   {SAVE_RANGE, 15, 20, 0, 9, 9},
        {SAVE_RANGE, 2, 99, 0, 1, 9}, {SAVE_RANGE, 6, 3, 0, 5, 2},    {SAVE_RANGE, 1, -4, 0, 0, -5},
    };
    for (const Case& c : cases) {
        SaveSettings s;
        s.nFrameSelect = c.select;
        s.nStartFrame = c.start;
        s.nEndFrame = c.end;
        const SaveRange r = SaveRangeOf(s, 10, c.current);
        EXPECT_EQ(r.first, c.first) << c.select << " " << c.start << "-" << c.end;
        EXPECT_EQ(r.last, c.last) << c.select << " " << c.start << "-" << c.end;
    }
}

std::vector<Picture> NumberedFrames(int count, int width, int height) {
    std::vector<Picture> frames;
    // The first pixel of frame f has index f * 20 and the others add at most 6, so dividing by 20
    // gives the frame back: 100 to 106 all mean frame 5. Indices stay in a byte up to frame 12.
    for (int f = 0; f < count; ++f)
        frames.push_back(Picture::Make(
            width, height, 8, [f](int x, int y) { return uint32_t(f * 20 + (x + y) % 7); },
            [](int i) {
                // Blue equals the index, so no two entries share a colour even where the other
                // channels wrap.
                return RgbQuad{uint8_t(i), uint8_t(i * 5), uint8_t(i * 3), 0};
            }));
    return frames;
}

// The frame each decoded frame shows, by the colour of its first pixel.
std::vector<int> FramesShown(const testing_support::GiflibFile& gif) {
    std::vector<int> shown;
    // A frame without pixels is listed as -1, which no real frame can give.
    for (const auto& frame : gif.frames)
        shown.push_back(frame.pixels.empty() ? -1 : frame.pixels[0] / 20);
    return shown;
}

// Member order matters: the job is destroyed before the document and the directory, both of which
// it may still need, because destroying a running job completes its file.
struct GifSaveJob : ::testing::Test {
    TempDir dir;
    std::string target = dir.File("job.gif");
    MemoryDoc doc;
    RecordingPrompt prompt;
    SaveJob job;
    OutputRect rect = OutputRect::OfSize(12, 8);

    void SetUp() override { ASSERT_TRUE(doc.Open(NumberedFrames(10, 12, 8))); }
    int RunToEnd() {
        int steps = 0;
        SaveStep step = SaveStep::Continue;
        // The cap of 100 turns a job that never ends into a failed expectation instead of a hang.
        // The step that returns Finished is counted too, so the result equals the number of frames
        // written.
        while (step == SaveStep::Continue && steps < 100) {
            step = job.Step(rect);
            ++steps;
        }
        EXPECT_EQ(step, SaveStep::Finished);
        return steps;
    }
};

TEST_F(GifSaveJob, RangeWritesOneFramePerStepAndShowsProgress) {
    doc.m_save.nFrameSelect = SAVE_RANGE;
    doc.m_save.nStartFrame = 3;
    doc.m_save.nEndFrame = 6;
    std::vector<std::string> texts;
    // Runs during each step while the job is still saving, with the document already on the frame
    // being written. The text counts from 1, so index 2 reads as 3.
    job.onFrameShown = [&](CFrameDoc& shown) {
        texts.push_back(job.StatusText());
        EXPECT_EQ(shown.m_nCurFrame, job.Current());
    };
    ASSERT_TRUE(ShowUserFailure(prompt, job.StartGif(doc, target, false, rect)));
    EXPECT_TRUE(job.IsSaving());
    EXPECT_EQ(RunToEnd(), 4);
    EXPECT_FALSE(job.IsSaving());
    EXPECT_EQ(job.StatusText(), "");
    EXPECT_EQ(texts, (std::vector<std::string>{"保存中(ﾌﾚｰﾑ 3 / 6)", "保存中(ﾌﾚｰﾑ 4 / 6)",
                                               "保存中(ﾌﾚｰﾑ 5 / 6)", "保存中(ﾌﾚｰﾑ 6 / 6)"}));
    const auto gif = ReadWithGiflib(target);
    ASSERT_TRUE(gif.ok) << gif.error;
    EXPECT_EQ(FramesShown(gif), (std::vector<int>{2, 3, 4, 5}));
    // The document is left on the last saved frame and does not return to where it was.
    EXPECT_EQ(doc.m_nCurFrame, 5);
}

TEST_F(GifSaveJob, EndBeforeStartWritesTheStartFrameOnly) {
    doc.m_save.nFrameSelect = SAVE_RANGE;
    doc.m_save.nStartFrame = 7;
    doc.m_save.nEndFrame = 2;
    // The range comes out as first 6, last 1, yet the first step still writes frame 6 and then
    // reports Finished.
    ASSERT_TRUE(ShowUserFailure(prompt, job.StartGif(doc, target, false, rect)));
    EXPECT_EQ(RunToEnd(), 1);
    EXPECT_EQ(FramesShown(ReadWithGiflib(target)), (std::vector<int>{6}));
}

TEST_F(GifSaveJob, AbortCompletesTheFileWithTheFramesSoFar) {
    doc.m_save.nFrameSelect = SAVE_ALL;
    testing_support::WriteFileBytes(target, {9, 9, 9});
    ASSERT_TRUE(ShowUserFailure(prompt, job.StartGif(doc, target, false, rect)));
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(job.Step(rect), SaveStep::Continue);
    // Three frames are done, but the target keeps its old bytes until the save is completed.
    EXPECT_EQ(ReadFileBytes(target), (std::vector<uint8_t>{9, 9, 9})) << "the old file until the end";
    ASSERT_TRUE(job.Abort());
    EXPECT_FALSE(job.IsSaving());
    // Ending the save must also clear the document's output DC, here and when no frame was
    // written.
    EXPECT_FALSE(doc.m_hOutDC);
    EXPECT_EQ(FramesShown(ReadWithGiflib(target)), (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(job.Abort()) << "nothing left to abort";
}

TEST_F(GifSaveJob, AbortBeforeTheFirstFrameLeavesTheTargetAsItWas) {
    testing_support::WriteFileBytes(target, {9, 9, 9});
    ASSERT_TRUE(ShowUserFailure(prompt, job.StartGif(doc, target, false, rect)));
    ASSERT_TRUE(job.Abort());
    EXPECT_EQ(ReadFileBytes(target), (std::vector<uint8_t>{9, 9, 9}));
    // Counts the directory's entries: the target alone makes 1, and a leftover temporary file
    // would make 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1)
        << "no temporary file left";
    EXPECT_FALSE(doc.m_hOutDC);
}

TEST_F(GifSaveJob, JobDestroyedWhileRunningFinishesItsFile) {
    doc.m_save.nFrameSelect = SAVE_ALL;
    {
        SaveJob running;
        ASSERT_TRUE(ShowUserFailure(prompt, running.StartGif(doc, target, false, rect)));
        ASSERT_EQ(running.Step(rect), SaveStep::Continue);
        // not used
        ASSERT_EQ(running.Step(rect), SaveStep::Continue);
    }
    // Read only after the inner scope has closed, since the destructor is what completes the file
    // with the two frames stepped so far.
    EXPECT_EQ(FramesShown(ReadWithGiflib(target)), (std::vector<int>{0, 1}));
}

TEST_F(GifSaveJob, ANewWindowSizeChangesTheFollowingFrames) {
    doc.m_save.nFrameSelect = SAVE_ALL;
    ASSERT_TRUE(ShowUserFailure(prompt, job.StartGif(doc, target, false, rect)));
    ASSERT_EQ(job.Step(rect), SaveStep::Continue);
    // Takes effect from the second step on, because the size is passed to each Step; nine frames
    // remain.
    rect = OutputRect::OfSize(6, 4);
    EXPECT_EQ(RunToEnd(), 9);
    const auto gif = ReadWithGiflib(target);
    ASSERT_TRUE(gif.ok) << gif.error;
    ASSERT_EQ(gif.frames.size(), 10u);
    // The screen size was settled at the start and stays 12 wide, while the later frames shrink
    // inside it.
    EXPECT_EQ(gif.screenWidth, 12);
    EXPECT_EQ(gif.frames[0].width, 12);
    for (size_t f = 1; f < 10; ++f) {
        EXPECT_EQ(gif.frames[f].width, 6);
        EXPECT_EQ(gif.frames[f].height, 4);
    }
}

TEST_F(GifSaveJob, AppendingContinuesTheOldFrames) {
    doc.m_save.nFrameSelect = SAVE_RANGE;
    doc.m_save.nStartFrame = 1;
    doc.m_save.nEndFrame = 2;
    ASSERT_TRUE(ShowUserFailure(prompt, job.StartGif(doc, target, false, rect)));
    RunToEnd();
    doc.m_save.nStartFrame = 9;
    doc.m_save.nEndFrame = 10;
    // The same job is used again once finished. The third argument asks for appending, so frames 8
    // and 9 follow the 0 and 1 already in the file.
    ASSERT_TRUE(ShowUserFailure(prompt, job.StartGif(doc, target, true, rect)));
    RunToEnd();
    EXPECT_EQ(FramesShown(ReadWithGiflib(target)), (std::vector<int>{0, 1, 8, 9}));
}

TEST_F(GifSaveJob, FileThatCannotStartLeavesTheJobIdle) {
    EXPECT_FALSE(ShowUserFailure(prompt, job.StartGif(doc, dir.File("none/x.gif"), false, rect)));
    EXPECT_FALSE(job.IsSaving());
    // Stepping an idle job is allowed and reports Failed.
    EXPECT_EQ(job.Step(rect), SaveStep::Failed);
    EXPECT_FALSE(ShowUserFailure(prompt, job.StartGif(doc, dir.File("absent.gif"), true, rect)));
    // Exactly one message is expected after both failed starts.
    EXPECT_EQ(prompt.messages, std::vector<std::string>{"書き込みファイルがオープンできません"});
}

TEST(SaveTarget, TheDocumentsOwnFileByAnyPathIsTheSame) {
    TempDir dir;
    testing_support::WriteFileBytes(dir.File("a.gif"), {1});
    EXPECT_TRUE(IsSameFile(dir.File("a.gif"), dir.File("a.gif")));
    EXPECT_TRUE(IsSameFile(dir.File("a.gif"), (dir.Path() / "." / "a.gif").string()));
    // Only a.gif exists here; a missing file is not the same as an existing one, nor is a name
    // that differs in case.
    EXPECT_FALSE(IsSameFile(dir.File("a.gif"), dir.File("b.gif")));
    EXPECT_FALSE(IsSameFile(dir.File("a.gif"), dir.File("A.gif")));
}

// A GIF document's save on several threads takes every frame after the first step decoded ahead
// (a range of it: to the range's end); on one thread it decodes each frame itself. The files agree.
TEST(GifDocumentSave, FramesAfterTheFirstStepComeDecodedAhead) {
    gif_test::GifBuilder builder;
    builder.Screen(9, 7);
    for (int f = 0; f < 6; ++f) {
        gif_test::ImageBlock image;
        image.width = 9 - f % 3;
        image.height = 7;
        image.pixels.resize(size_t(image.width * image.height));
        // Each frame gets its own run of indices. The highest is 248, in frame 5 (200 plus 48 for
        // its 7x7 pixels), so nothing wraps.
        std::iota(image.pixels.begin(), image.pixels.end(), uint8_t(f * 40));
        builder.Control(0x04, 10).Image(image);
    }
    builder.Trailer();
    gif_test::DocFixture fx;
    const std::string path = fx.Write(builder.Data());
    const OutputRect rect = OutputRect::OfSize(9, 7);

    struct Case {
        int threads;
        int32_t select, start, end;
        int takenAhead;
    };
    // The first step decodes its own frame, so six frames leave 5 to take ahead. Range 2-5 holds
    // four frames and leaves 3, and one thread leaves none.
    const Case cases[] = {{4, SAVE_ALL, 0, 0, 5}, {2, SAVE_RANGE, 2, 5, 3}, {1, SAVE_ALL, 0, 0, 0}};
    std::vector<std::vector<uint8_t>> files;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.threads << " threads, select " << c.select);
        // A new document for each case, so that its count of frames taken ahead starts afresh.
        CGifDoc doc(fx.env);
        ASSERT_TRUE(doc.OnOpenDocument(path));
        doc.m_save.nFrameSelect = c.select;
        doc.m_save.nStartFrame = c.start;
        doc.m_save.nEndFrame = c.end;
        ThreadBudget::Set(c.threads);
        SaveJob job;
        const std::string target = fx.dir.File("out-" + std::to_string(files.size()) + ".gif");
        ASSERT_TRUE(job.StartGif(doc, target, false, rect));
        SaveStep step = job.Step(rect);
        EXPECT_FALSE(doc.IsDecodingAhead()) << "the first step";
        while (step == SaveStep::Continue)
            step = job.Step(rect);
        EXPECT_EQ(step, SaveStep::Finished);
        EXPECT_EQ(doc.IsDecodingAhead(), c.takenAhead > 0);
        EXPECT_EQ(doc.FramesTakenAhead(), c.takenAhead);
        files.push_back(ReadFileBytes(target));
    }
    // Replaces the last case's count of 1, which would otherwise stay in force for later tests in
    // the process.
    ThreadBudget::Set(0);
    // Keeps the comparison below from passing on two equally empty files. The middle case saved
    // only a range, so it is left out.
    ASSERT_GT(files[0].size(), 200u);
    EXPECT_EQ(files[0], files[2]);
}

} // namespace
