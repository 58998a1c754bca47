#include "documents/MovieOutputKind.h"
#include "documents/TarvoDoc.h"

#include "movie_clips.h"

#include <gtest/gtest.h>

#include <vector>

using movie_clips::MakeClip;
using testing_support::RecordingPrompt;

namespace {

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
    void TearDown() override { doc.OnCloseDocument(); }

    // The number the picture shows as the output reads it: rows from the start of the bits block.
    int PictureNumber() {
        LockedFrame frame(doc.m_image);
        if (!frame)
            return -1;
        const BitmapInfoHeader& header = frame.Info()->bmiHeader;
        return movie_clips::FrameNumberOfRows(header.biWidth, header.biHeight, header.biBitCount,
                                              frame.Bits());
    }
};

TEST_F(MovieSaveSteps, SaveStepsStartAtTheFirstFrameAndMoveOnByOneFrameTime) {
    double position = -1;
    ASSERT_TRUE(kind.BringFrameIn(doc, 7, true));
    ASSERT_TRUE(doc.m_pGraph->GetPosition(position));
    EXPECT_DOUBLE_EQ(position, 7 * 0.04);
    EXPECT_EQ(doc.m_nCurFrame, 7);
    ASSERT_TRUE(kind.FetchPicture(doc, rect, OutputStage::Render));
    EXPECT_EQ(PictureNumber(), 7);

    // Later steps go on from wherever the position is, whatever frame the job counts.
    ASSERT_TRUE(doc.m_pGraph->SetPosition(20 * 0.04));
    for (int n = 21; n < 30; ++n) {
        ASSERT_TRUE(kind.BringFrameIn(doc, n - 10, false));
        EXPECT_EQ(doc.m_nCurFrame, n);
        ASSERT_TRUE(kind.FetchPicture(doc, rect, OutputStage::Render));
        EXPECT_EQ(PictureNumber(), n);
    }
    ASSERT_TRUE(kind.BringFrameIn(doc, 30, false));
    ASSERT_TRUE(doc.m_pGraph->GetPosition(position));
    EXPECT_DOUBLE_EQ(position, 1.2) << "never beyond the end";
    EXPECT_EQ(doc.m_nCurFrame, 29);
    ASSERT_TRUE(kind.FetchPicture(doc, rect, OutputStage::FullColor));
    EXPECT_EQ(PictureNumber(), 29);
    EXPECT_TRUE(prompt.messages.empty());
}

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
    kind.OutputReleased(doc);
    doc.m_pGraph->GetWindowPosition(l, t, w, h);
    EXPECT_EQ(std::vector<int>({w, h}), std::vector<int>({64, 64}));
    EXPECT_EQ(doc.m_bWindowEnlarged, 0);
}

TEST_F(MovieSaveSteps, AFrameThatCannotBeReadFailsTheFetchWithTheMessage) {
    doc.m_nImageBytes = 100;
    EXPECT_FALSE(kind.FetchPicture(doc, rect, OutputStage::Render));
    EXPECT_EQ(prompt.messages, std::vector<std::string>{"画像データが読み出せません"});
}

} // namespace
