#include "documents/TarvoDoc.h"
#include "output/MovieOutputKind.h"
#include "output/OutputRender.h"
#include "output/QualitySave.h"

#include "movie_clips.h"

#include <gtest/gtest.h>

#include <cstring>

using movie_clips::MakeClip;
using testing_support::RecordingPrompt;

namespace {

// A quality save of a movie reads every frame for its palette and keeps the pictures, as many as
// its budget holds, for the steps to take instead of decoding the frames again.
struct KeptFrames : ::testing::Test {
    AppCounters counters;
    RecordingPrompt prompt;
    DocumentEnvironment environment{counters, prompt};
    CTarvoDoc doc{environment};
    const OutputKind& kind = ::MovieOutput();
    const OutputRect rect = OutputRect::OfSize(64, 64);

    void SetUp() override {
        std::string error;
        const std::string clip =
            MakeClip({"kept-h264.mp4", "25", 30, "-c:v libx264 -bf 2 -g 12 -pix_fmt yuv420p"}, &error);
        ASSERT_FALSE(clip.empty()) << error;
        ASSERT_TRUE(doc.OnOpenDocument(clip));
        ASSERT_TRUE(doc.m_pGraph->Pause());
        doc.m_save.nQualityColors = 256;
        doc.m_save.nFrameSelect = SAVE_ALL;
    }
    void TearDown() override {
        // The budget is set by a call that names no document, so a test's value could otherwise
        // carry over into the next one.
        SetKeptFrameBytes(0);
        doc.OnCloseDocument();
    }

    // Gives -1 when the image cannot be locked, which matches no frame, so the comparison fails
    // instead of reading a null picture.
    int PictureNumber() {
        LockedFrame frame(doc.m_image);
        if (!frame)
            return -1;
        const BitmapInfoHeader& header = frame.Info()->bmiHeader;
        return movie_clips::FrameNumberOfRows(header.biWidth, header.biHeight, header.biBitCount,
                                              frame.Bits());
    }
    // One picture's bytes as kept.
    static size_t PictureBytes() { return sizeof(BitmapInfoHeader) + size_t(64) * 64 * 4; }
};

TEST_F(KeptFrames, StepsGetEveryFrameInOrderWhateverTheBudgetHeld) {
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

TEST_F(KeptFrames, KeptFramesGiveThePaletteOfFramesReadAgain) {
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
    doc.m_save.nQualityColors = 256;
    doc.m_save.nFrameSelect = SAVE_ALL;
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

TEST_F(KeptFrames, AnOutputReleasedBeforeAnyStepLeavesTheCurrentFrame) {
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
