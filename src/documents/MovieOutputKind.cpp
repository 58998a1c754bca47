/*
 * Steps a movie's graph and hands its pictures to an output. A step in BringFrameIn only moves the
 * graph and the current frame number; FetchPicture then grabs the picture into the document. The
 * prepare stage enlarges the video window, and OutputReleased restores it.
 */
#include "documents/MovieOutputKind.h"

#include "documents/TarvoDoc.h"

#include <algorithm>

bool MovieOutputKind::FetchPicture(CFrameDoc& doc, const OutputRect& rect, OutputStage stage) const {
    auto& movie = static_cast<CTarvoDoc&>(doc);
    if (stage == OutputStage::Prepare) {
        BlockLocker<BitmapInfo256> header(movie.m_image.hHeader);
        if (header)
            movie.EnlargeVideoWindow(header->bmiHeader);
    }
    if (!movie.GrabFrame(ScreenRect{rect.left, rect.top, rect.right, rect.bottom}))
        return false;
    // The output reads a picture's rows from the start of its bits block.
    movie.PlaceRowsAtStart();
    return true;
}

void MovieOutputKind::OutputReleased(CFrameDoc& doc) const {
    auto& movie = static_cast<CTarvoDoc&>(doc);
    BlockLocker<BitmapInfo256> header(movie.m_image.hHeader);
    if (header)
        movie.RestoreVideoWindow(header->bmiHeader);
}

bool MovieOutputKind::BringFrameIn(CFrameDoc& doc, int32_t frame, bool firstStep) const {
    auto& movie = static_cast<CTarvoDoc&>(doc);
    if (!movie.m_pGraph)
        return false;
    double position = double(frame) * movie.m_dFrameTime;
    // Later steps ignore the frame number and advance from the graph's own position: at 1.00 with
    // a frame time of 0.04 they seek to 1.04, or to the duration if that is less.
    if (!firstStep) {
        double current = 0.0;
        if (!movie.m_pGraph->GetPosition(current))
            return false;
        position = std::min(current + movie.m_dFrameTime, movie.m_dDuration);
    }
    if (!movie.m_pGraph->SetPosition(position))
        return false;
    // The inner max keeps the upper bound at 0, not -1, when the frame count is 0.
    movie.m_nCurFrame = std::min(movie.FrameAt(position), std::max(movie.m_nFrameCount - 1, 0));
    return true;
}

const OutputKind& MovieOutput() {
    static const MovieOutputKind kind;
    return kind;
}
