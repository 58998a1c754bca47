#include "documents/TarvoDoc.h"
#include "output/MovieOutputKind.h"

#include "documents/Palette.h"
#include "movie_clips.h"
#include "output/OutputRender.h"
#include "output/QualitySave.h"
#include "platform/raster/DibSurface.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using movie_clips::MakeClip;
using testing_support::RecordingPrompt;

namespace {

// The steps of a save of a movie: an h264 clip of 30 numbered frames with B-frames, paused.
struct MovieSaveSteps : ::testing::Test {
    AppCounters counters;
    RecordingPrompt prompt;
    DocumentEnvironment environment{counters, prompt};
    CTarvoDoc doc{environment};
    const OutputKind& kind = ::MovieOutput();
    const OutputRect rect = OutputRect::OfSize(64, 64);

    void SetUp() override {
        std::string error;
        const std::string clip =
            MakeClip({"output-h264.mp4", "25", 30, "-c:v libx264 -bf 2 -g 12 -pix_fmt yuv420p"}, &error);
        ASSERT_FALSE(clip.empty()) << error;
        ASSERT_TRUE(doc.OnOpenDocument(clip));
        ASSERT_TRUE(doc.m_pGraph->Pause());
    }
    void TearDown() override {
        SetKeptFrameBytes(0);
        doc.OnCloseDocument();
    }

    // A quality save of every frame, which reads them all for its palette and keeps the pictures,
    // as many as its budget holds, for the steps to take instead of decoding the frames again.
    void SaveAllForQuality() {
        doc.m_save.nQualityColors = 256;
        doc.m_save.nFrameSelect = SAVE_ALL;
    }

    // The number the picture shows as the output reads it: rows from the start of the bits block.
    int PictureNumber() {
        LockedFrame frame(doc.m_image);
        if (!frame)
            return -1;
        const BitmapInfoHeader& header = frame.Info()->bmiHeader;
        if (header.biBitCount == 8)
            return movie_clips::FrameNumberOfIndexedRows(
                header.biWidth, header.biHeight, reinterpret_cast<const uint8_t*>(frame.Info()->bmiColors),
                frame.Bits());
        return movie_clips::FrameNumberOfRows(header.biWidth, header.biHeight, header.biBitCount,
                                              frame.Bits());
    }
    int PictureBits() {
        LockedFrame frame(doc.m_image);
        return frame ? frame.Info()->bmiHeader.biBitCount : -1;
    }
    // One picture's bytes as kept.
    static size_t PictureBytes() { return sizeof(BitmapInfoHeader) + size_t(64) * 64 * 4; }
};

TEST_F(MovieSaveSteps, SaveStepsStartAtTheFirstFrameAndMoveOnByOneFrameTime) {
    double position = -1;
    // With true the given frame is sought: frame 7 lies at 7 * 0.04 = 0.28 seconds.
    ASSERT_TRUE(kind.BringFrameIn(doc, 7, true));
    ASSERT_TRUE(doc.m_pGraph->GetPosition(position));
    EXPECT_DOUBLE_EQ(position, 7 * 0.04);
    EXPECT_EQ(doc.m_nCurFrame, 7);
    ASSERT_TRUE(kind.FetchPicture(doc, rect, OutputStage::Render));
    EXPECT_EQ(PictureNumber(), 7);

    // Later steps go on from wherever the position is, whatever frame the job counts.
    ASSERT_TRUE(doc.m_pGraph->SetPosition(20 * 0.04));
    for (int n = 21; n < 30; ++n) {
        // The first pass hands in 11 while the graph stands at frame 20, and must still arrive at
        // 21.
        ASSERT_TRUE(kind.BringFrameIn(doc, n - 10, false));
        EXPECT_EQ(doc.m_nCurFrame, n);
        ASSERT_TRUE(kind.FetchPicture(doc, rect, OutputStage::Render));
        EXPECT_EQ(PictureNumber(), n);
    }
    // One step on from frame 29 at 1.16 seconds reaches 1.2, the clip's end. No frame 30 exists,
    // so the current frame and the picture stay at 29.
    ASSERT_TRUE(kind.BringFrameIn(doc, 30, false));
    ASSERT_TRUE(doc.m_pGraph->GetPosition(position));
    EXPECT_DOUBLE_EQ(position, 1.2) << "never beyond the end";
    EXPECT_EQ(doc.m_nCurFrame, 29);
    ASSERT_TRUE(kind.FetchPicture(doc, rect, OutputStage::FullColor));
    EXPECT_EQ(PictureNumber(), 29);
    EXPECT_TRUE(prompt.messages.empty());
}

// An 8-bit render takes the frame mapped by the graph, whose next frame is mapped ahead: the
// indices are those of the 32-bit frame stretched onto the output palette, at another size too,
// and once the output is released the picture is the 32-bit frame again. With an effect on the
// picture stays 32-bit.
TEST_F(MovieSaveSteps, RendersMapTheFrameAsTheOutputWouldAndReleaseGivesFullColourBack) {
    // Filled before any render, because the reference surface below is built from the same palette
    // and its indices are compared byte for byte.
    BuildStandardPalette(doc.m_outputPalette);
    for (const OutputRect& output : {OutputRect::OfSize(64, 64), OutputRect::OfSize(101, 37)}) {
        ASSERT_TRUE(PrepareOutputSurface(doc, output));
        for (int n = 0; n < 8; ++n) {
            // The jump to 20 at n == 6 asks for a frame that does not follow the last one, so a
            // frame mapped ahead must not be used for it. The step after it passes 7 with false
            // and lands on 21.
            ASSERT_TRUE(kind.BringFrameIn(doc, n == 6 ? 20 : n, n == 0 || n == 6));
            const int expected = n < 6 ? n : 20 + (n - 6);
            // Gives the mapping ahead time to run, so that the render can meet a frame that is
            // already mapped.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // The 32-bit frame read first, so that the render's read is the last.
            std::vector<uint8_t> packed(doc.m_pGraph->CurrentImageBytes());
            ASSERT_TRUE(doc.m_pGraph->GetCurrentImage(packed.size(), packed.data()));
            ASSERT_TRUE(RenderOutputFrame(doc, output));
            EXPECT_EQ(PictureBits(), 8);
            EXPECT_EQ(PictureNumber(), expected);

            BitmapInfo256 info;
            // The block is a 40-byte header followed directly by the 32-bit pixels, which is why
            // the bits are taken from offset 40 below.
            std::memcpy(&info.bmiHeader, packed.data(), 40);
            BitmapInfoHeader header = info.bmiHeader;
            header.biBitCount = 8;
            header.biWidth = output.Width();
            header.biHeight = output.Height();
            std::unique_ptr<DibSurface> reference = DibSurface::Create(header, doc.m_outputPalette);
            ASSERT_TRUE(reference);
            // The expected indices come from a separate stretch of the 64 x 64 frame straight onto
            // an 8-bit surface, without the graph's mapping.
            ASSERT_TRUE(StretchBlt(*reference, 0, 0, output.Width(), output.Height(),
                                   DibSource::FromBlock(&info, packed.data() + 40), 0, 0, 64, 64));
            // DIB rows are padded to four bytes, so a row of 101 pixels takes 104 and the second
            // size compares 104 * 37 = 3848 bytes, padding included.
            const size_t bytes = size_t(DibImageSize(output.Width(), output.Height(), 8));
            EXPECT_EQ(std::memcmp(reference->Bits(), doc.m_pOutBits, bytes), 0)
                << "frame " << expected << " at " << output.Width() << " x " << output.Height();
        }
        ReleaseOutputSurface(doc);
        EXPECT_EQ(PictureBits(), 32);
        // The last step landed on 21, and the release must bring back that same frame, not an
        // earlier one.
        EXPECT_EQ(PictureNumber(), 21);
    }
    doc.m_dwFlags |= FDF_GLASS;
    ASSERT_TRUE(kind.FetchPicture(doc, rect, OutputStage::Render));
    EXPECT_EQ(PictureBits(), 32);
    EXPECT_TRUE(prompt.messages.empty());
}

// The failed read is set by hand. Preparing then gives the window its first size, rendering leaves
// it so, and only the release returns it to the clip's 64 x 64 and clears the flag.
TEST_F(MovieSaveSteps, AnOutputAfterAFailedReadRunsWithTheWindowAtItsFirstSize) {
    doc.m_bImageReadFailed = 1;
    doc.m_nVideoWindowWidth = 80; // as if the first window had a border
    doc.m_nVideoWindowHeight = 90;
    ASSERT_TRUE(kind.FetchPicture(doc, rect, OutputStage::Prepare));
    int32_t l, t, w, h;
    doc.m_pGraph->GetWindowPosition(l, t, w, h);
    EXPECT_EQ(std::vector<int>({w, h}), std::vector<int>({80, 90}));
    ASSERT_TRUE(kind.FetchPicture(doc, rect, OutputStage::Render));
    EXPECT_EQ(doc.m_bWindowEnlarged, 1) << "it stays enlarged for the whole job";
    // Called directly because this test never prepared an output surface.
    kind.OutputReleased(doc);
    doc.m_pGraph->GetWindowPosition(l, t, w, h);
    EXPECT_EQ(std::vector<int>({w, h}), std::vector<int>({64, 64}));
    EXPECT_EQ(doc.m_bWindowEnlarged, 0);
}

TEST_F(MovieSaveSteps, AFrameThatCannotBeReadFailsTheFetchWithTheMessage) {
    // A 64 x 64 frame at 32 bits needs 40 + 16384 bytes, so 100 cannot hold it and the read fails.
    doc.m_nImageBytes = 100;
    EXPECT_FALSE(kind.FetchPicture(doc, rect, OutputStage::Render));
    // Comparing the whole list also proves that the message appears just once.
    EXPECT_EQ(prompt.messages, std::vector<std::string>{"画像データが読み出せません"});
}

TEST_F(MovieSaveSteps, KeptFramesGiveEveryFrameInOrderWhateverTheBudgetHeld) {
    SaveAllForQuality();
    struct Case {
        size_t kept; // pictures' bytes the budget holds (rows like those of the frame before are kept once)
        bool decodesOnStepping;
    };
    for (const Case& c : {Case{30, false}, Case{2, true}, Case{0, true}}) {
        SetKeptFrameBytes(c.kept * PictureBytes());
        ASSERT_TRUE(kind.BringFrameIn(doc, 4, true));
        ASSERT_TRUE(BuildSavePalette(doc, rect, true)) << c.kept;
        EXPECT_EQ(doc.m_nCurFrame, 4) << "the current frame stays the document's";
        ASSERT_TRUE(PrepareOutputSurface(doc, rect));
        const uint64_t decoded = doc.m_pGraph->DecodedPacketCount();
        for (int n = 0; n < 30; ++n) {
            ASSERT_TRUE(kind.BringFrameIn(doc, n, n == 0)) << c.kept << ", step " << n;
            EXPECT_EQ(doc.m_nCurFrame, n) << c.kept;
            ASSERT_TRUE(kind.FetchPicture(doc, rect, OutputStage::FullColor));
            EXPECT_EQ(PictureNumber(), n) << c.kept << ", step " << n;
        }
        EXPECT_EQ(doc.m_pGraph->DecodedPacketCount() > decoded, c.decodesOnStepping) << c.kept;
        ReleaseOutputSurface(doc);
        double position = -1;
        ASSERT_TRUE(doc.m_pGraph->GetPosition(position));
        EXPECT_DOUBLE_EQ(position, 29 * 0.04) << c.kept;
        EXPECT_EQ(PictureNumber(), 29) << c.kept;
    }
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(MovieSaveSteps, KeptFramesGiveThePaletteOfFramesReadAgain) {
    // Rows kept once for several frames are counted for each of them: the palette is the one that
    // sampling every frame afresh gives. Thousands of colours, so that the counts decide it; the
    // bottom half of every frame is the same, stored losslessly.
    std::string error;
    const std::string clip = MakeClip(
        {"kept-colours.mkv", "25", 30, "-vf \"format=rgb24,geq=r='X*4':g='Y*4':b='b(X\\,Y)'\" -c:v ffv1"},
        &error);
    ASSERT_FALSE(clip.empty()) << error;
    doc.OnCloseDocument();
    ASSERT_TRUE(doc.OnOpenDocument(clip));
    SaveAllForQuality();
    Palette palettes[2];
    for (int run = 0; run < 2; ++run) {
        SetKeptFrameBytes(run == 0 ? 30 * PictureBytes() : 0);
        ASSERT_TRUE(kind.BringFrameIn(doc, 0, true));
        ASSERT_TRUE(BuildSavePalette(doc, rect, true));
        std::memcpy(palettes[run], doc.m_outputPalette, sizeof(Palette));
        if (run == 0) {
            ASSERT_TRUE(doc.m_pFrameStore);
            EXPECT_LT(doc.m_pFrameStore->KeptBytes(), 20 * PictureBytes()) << "rows kept once";
        }
        doc.m_pFrameStore.reset();
    }
    EXPECT_EQ(std::memcmp(palettes[0], palettes[1], sizeof(Palette)), 0);
}

TEST_F(MovieSaveSteps, AnOutputReleasedBeforeAnyStepLeavesTheCurrentFrame) {
    SaveAllForQuality();
    ASSERT_TRUE(kind.BringFrameIn(doc, 6, true));
    ASSERT_TRUE(BuildSavePalette(doc, rect, true));
    ASSERT_TRUE(PrepareOutputSurface(doc, rect));
    ReleaseOutputSurface(doc);
    double position = -1;
    ASSERT_TRUE(doc.m_pGraph->GetPosition(position));
    EXPECT_DOUBLE_EQ(position, 6 * 0.04);
    EXPECT_EQ(doc.m_nCurFrame, 6);
    EXPECT_EQ(PictureNumber(), 6);
}

} // namespace
