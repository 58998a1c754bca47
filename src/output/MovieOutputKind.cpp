#include "output/MovieOutputKind.h"

#include "documents/TarvoDoc.h"
#include "platform/io/ThreadBudget.h"

#include <algorithm>

namespace {

// The kept picture of the step into m_image, laid out as a full-colour grab leaves it.
bool ShowKeptPicture(CTarvoDoc& movie, const MovieFrameStore& store, const MovieFrameStore::Entry& entry) {
    BlockLocker<BitmapInfo256> header(movie.m_image.hHeader);
    BlockLocker<uint8_t> bits(movie.m_image.hBits);
    if (!header || !bits || !store.CopyRows(entry, bits.get(), BlockSize(movie.m_image.hBits)))
        return false;
    header->bmiHeader = entry.header;
    movie.m_nImageHeaderSize = int32_t(sizeof(BitmapInfoHeader));
    movie.m_nImageBitsOffset = 0;
    return true;
}

// Drops the kept frames; true when the graph had to be moved back to where the document is.
bool EndReplay(CTarvoDoc& movie) {
    const std::unique_ptr<MovieFrameStore> store = std::move(movie.m_pFrameStore);
    if (!store || !movie.m_pGraph || store->graphPosition == store->shownPosition)
        return false;
    (void)movie.m_pGraph->SetPosition(store->shownPosition);
    return true;
}

} // namespace

bool MovieOutputKind::FetchPicture(CFrameDoc& doc, const OutputRect& rect, OutputStage stage) const {
    auto& movie = static_cast<CTarvoDoc&>(doc);
    if (stage == OutputStage::Prepare) {
        BlockLocker<BitmapInfo256> header(movie.m_image.hHeader);
        if (header)
            movie.EnlargeVideoWindow(header->bmiHeader);
        // The frames to come are made ahead side by side while the output runs, on half the save's
        // threads, taken from its budget; the encoders take the rest.
        if (movie.m_pGraph)
            movie.m_pGraph->SetPictureThreads(
                std::min(ThreadBudget::Threads() / 2, MovieGraph::kPictureThreadsAtAnySize));
    }
    if (const MovieFrameStore* store = movie.m_pFrameStore.get(); store && store->showing)
        return ShowKeptPicture(movie, *store, store->entries[store->next - 1]);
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

bool MovieOutputKind::FetchRanOutOfMemory(const CFrameDoc& doc) const {
    return static_cast<const CTarvoDoc&>(doc).m_bReadOutOfMemory;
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
    // A save that did not step through the frames it kept leaves the graph where the document was,
    // and the picture, marked as not full colour, is read there again.
    if (EndReplay(movie)) {
        BlockLocker<BitmapInfo256> header(movie.m_image.hHeader);
        if (header)
            header->bmiHeader.biBitCount = 8;
    }
    // The picture is the frame's own again, as the view and the palette dialogs take it.
    (void)movie.RestoreFullColorFrame();
}

bool MovieOutputKind::BringFrameIn(CFrameDoc& doc, int32_t frame, bool firstStep) const {
    auto& movie = static_cast<CTarvoDoc&>(doc);
    if (!movie.m_pGraph)
        return false;
    double position = double(frame) * movie.m_dFrameTime;
    if (MovieFrameStore* store = movie.m_pFrameStore.get()) {
        // The steps take the kept frames in the order they were read.
        store->showing = false;
        if ((firstStep ? store->next == 0 : store->next > 0) && store->next < store->entries.size()) {
            const MovieFrameStore::Entry& entry = store->entries[store->next++];
            store->showing = true;
            store->shownPosition = entry.position;
            movie.m_nCurFrame = entry.frame;
            return true;
        }
        // Past them the graph goes on from the last one.
        const double shown = store->shownPosition;
        movie.m_pFrameStore.reset();
        if (!firstStep)
            position = std::min(shown + movie.m_dFrameTime, movie.m_dDuration);
    } else if (!firstStep) {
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
