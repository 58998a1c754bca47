/*
 * Default answers for a kind whose picture covers the whole output and needs no fetching; only
 * BringFrameIn changes the document.
 */
#include "output/OutputKind.h"

OutputPlacement OutputKind::Placement(const CFrameDoc&, const OutputRect& rect) const {
    return OutputPlacement{0, 0, rect.Width(), rect.Height()};
}

bool OutputKind::FetchPicture(CFrameDoc&, const OutputRect&, OutputStage) const {
    return true;
}

bool OutputKind::FetchRanOutOfMemory(const CFrameDoc&) const {
    return false;
}

void OutputKind::OutputReleased(CFrameDoc&) const {}

bool OutputKind::BringFrameIn(CFrameDoc& doc, int32_t frame, bool) const {
    // Set first, since LoadFrame is given no frame number; it stays set when loading fails.
    doc.m_nCurFrame = frame;
    return doc.LoadFrame().IsOk();
}

bool OutputKind::WritesFrame(const CFrameDoc&, bool) const {
    return true;
}

int OutputKind::FeedingThreads(const CFrameDoc& /*doc*/) const {
    return 0;
}
