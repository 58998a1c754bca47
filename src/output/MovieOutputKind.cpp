#include "output/MovieOutputKind.h"

#include "documents/TarvoDoc.h"
#include "output/GifFramePool.h"

#include <algorithm>

bool MovieOutputKind::FetchPicture(CFrameDoc& doc, const OutputRect& rect, OutputStage stage) const {
    auto& movie = static_cast<CTarvoDoc&>(doc);
    if (stage == OutputStage::Prepare) {
        BlockLocker<BitmapInfo256> header(movie.m_image.hHeader);
        if (header)
            movie.EnlargeVideoWindow(header->bmiHeader);
        // The frames to come are made ahead side by side while the output runs.
        if (movie.m_pGraph)
            movie.m_pGraph->SetPictureThreads(GifSaveThreads());
    }
    // An 8-bit render takes the frame already mapped onto the output palette, as the output would
    // map it: the graph maps the next frame on its own thread while this one is encoded. With an
    // effect on, the view shows the picture, so it stays full colour.
    const bool indexed = stage == OutputStage::Render && !(doc.m_dwFlags & (FDF_GLASS | FDF_INVERT));
    if (!movie.GrabFrame(ScreenRect{rect.left, rect.top, rect.right, rect.bottom},
                         indexed ? doc.m_outputPalette : nullptr))
        return false;
    // The output reads a picture's rows from the start of its bits block.
    movie.PlaceRowsAtStart();
    return true;
}

void MovieOutputKind::OutputReleased(CFrameDoc& doc) const {
    auto& movie = static_cast<CTarvoDoc&>(doc);
    if (movie.m_pGraph)
        movie.m_pGraph->SetPictureThreads(0);
    {
        BlockLocker<BitmapInfo256> header(movie.m_image.hHeader);
        if (header)
            movie.RestoreVideoWindow(header->bmiHeader);
    }
    // The picture is the frame's own again, as the view and the palette dialogs take it.
    (void)movie.RestoreFullColorFrame();
}

bool MovieOutputKind::BringFrameIn(CFrameDoc& doc, int32_t frame, bool firstStep) const {
    auto& movie = static_cast<CTarvoDoc&>(doc);
    if (!movie.m_pGraph)
        return false;
    double position = double(frame) * movie.m_dFrameTime;
    if (!firstStep) {
        double current = 0.0;
        if (!movie.m_pGraph->GetPosition(current))
            return false;
        position = std::min(current + movie.m_dFrameTime, movie.m_dDuration);
    }
    if (!movie.m_pGraph->SetPosition(position))
        return false;
    movie.m_nCurFrame = std::min(movie.FrameAt(position), std::max(movie.m_nFrameCount - 1, 0));
    return true;
}

const OutputKind& MovieOutput() {
    static const MovieOutputKind kind;
    return kind;
}
