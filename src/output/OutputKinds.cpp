#include "output/OutputKinds.h"

#include "documents/GifDoc.h"
#include "output/MovieOutputKind.h"
#include "output/SaveRange.h"
#include "output/ScriptOutputKind.h"
#include "platform/io/ThreadBudget.h"

#include <algorithm>

namespace {

// A GIF frame keeps its own rectangle, scaled from the logical screen to the output: products
// first, then the division, which drops the remainder.
class GifOutputKind : public OutputKind {
public:
    OutputPlacement Placement(const CFrameDoc& doc, const OutputRect& rect) const override {
        const auto& gif = static_cast<const CGifDoc&>(doc);
        BlockLocker<BitmapInfo256> header(doc.m_image.hHeader);
        if (!header)
            return OutputKind::Placement(doc, rect);
        // A logical screen of 0 would divide by zero; it is taken as 1.
        const uint64_t screenWidth = uint64_t(std::max(gif.m_nScreenWidth, 1));
        const uint64_t screenHeight = uint64_t(std::max(gif.m_nScreenHeight, 1));
        const uint64_t width = uint64_t(rect.Width());
        const uint64_t height = uint64_t(rect.Height());
        auto scale = [](int32_t value, uint64_t to, uint64_t from) {
            return int(std::min<uint64_t>(uint64_t(std::max(value, 0)) * to / from, INT32_MAX));
        };
        OutputPlacement placement;
        placement.left = scale(gif.m_nFrameLeft, width, screenWidth);
        placement.top = scale(gif.m_nFrameTop, height, screenHeight);
        placement.width = std::max(1, scale(header->bmiHeader.biWidth, width, screenWidth));
        placement.height = std::max(1, scale(header->bmiHeader.biHeight, height, screenHeight));
        return placement;
    }

    // A save's steps take the frames in order: from the second step on, the frames to the end of
    // the range are decoded ahead, on a quarter of the save's threads (decoding takes less than
    // encoding; more threads would only take turns with the saving thread), taken from its budget.
    // On one save thread nothing is decoded ahead. The first step of a save (and of the palette's
    // sampling) starts afresh.
    bool BringFrameIn(CFrameDoc& doc, int32_t frame, bool firstStep) const override {
        auto& gif = static_cast<CGifDoc&>(doc);
        if (firstStep) {
            gif.StopDecodingAhead();
        } else if (!gif.IsDecodingAhead() && ThreadBudget::Threads() > 1) {
            const SaveRange range = SaveRangeOf(doc.m_save, doc.m_nFrameCount, doc.m_nCurFrame);
            (void)gif.DecodeAhead(frame, range.last, FeedingThreads(doc));
        }
        return OutputKind::BringFrameIn(doc, frame, firstStep);
    }

    int FeedingThreads(const CFrameDoc& /*doc*/) const override {
        const int threads = ThreadBudget::Threads();
        return threads > 1 ? std::max(1, threads / 4) : 0;
    }
};

} // namespace

const OutputKind& OutputKindOf(const CFrameDoc& doc) {
    static const OutputKind kWholePicture;
    static const GifOutputKind kGif;
    switch (doc.Kind()) {
    case DocumentKind::Gif:
        return kGif;
    case DocumentKind::Script:
        return PinoScriptOutputKind();
    case DocumentKind::Movie:
        return MovieOutput();
    case DocumentKind::Bmp:
        break;
    }
    return kWholePicture;
}
