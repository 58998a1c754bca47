#pragma once

#include "output/OutputKind.h"

// How a movie takes part in saving. Its picture is fetched anew from the graph before every
// render, for an 8-bit render already on the output palette, and is full colour again once the
// output is released; an 8-bit output sets the video window to its first size while it runs, when
// reading has failed before; a save step moves the graph's position, to the first frame's time at
// the first step and one frame time on (at most to the end) at each step after.
class MovieOutputKind : public OutputKind {
public:
    [[nodiscard]] bool FetchPicture(CFrameDoc& doc, const OutputRect& rect, OutputStage stage) const override;
    bool FetchRanOutOfMemory(const CFrameDoc& doc) const override;
    void OutputReleased(CFrameDoc& doc) const override;
    [[nodiscard]] bool BringFrameIn(CFrameDoc& doc, int32_t frame, bool firstStep) const override;
};

// The one instance, for OutputKindOf.
const OutputKind& MovieOutput();
