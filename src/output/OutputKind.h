#pragma once

#include "documents/FrameDoc.h"

#include <cstdint>

// The view's output rectangle: its client rectangle with both corners in screen coordinates, right
// and bottom inclusive. The output is the client area plus one pixel each way; a size of 0 is
// raised to 1.
struct OutputRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    static OutputRect OfSize(int width, int height) { return OutputRect{0, 0, width - 1, height - 1}; }
    int Width() const { return right - left + 1 > 0 ? right - left + 1 : 1; }
    int Height() const { return bottom - top + 1 > 0 ? bottom - top + 1 : 1; }
};

// The part of the output that the current picture covers.
struct OutputPlacement {
    int left = 0;
    int top = 0;
    int width = 1;
    int height = 1;
};

enum class OutputStage { Prepare, Render, FullColor };

// What a document kind decides about its output: where its picture lies in the output, how the
// picture is brought up to date before it is rendered, how a save step brings a frame in and whether
// that step writes. The defaults serve pictures that fill the output and are read by LoadFrame.
class OutputKind {
public:
    virtual ~OutputKind() = default;

    virtual OutputPlacement Placement(const CFrameDoc& doc, const OutputRect& rect) const;
    // Before each 8-bit prepare and render and each full-colour render. False when the picture cannot
    // be had: prepare and full-colour output then fail, a render keeps what the surface holds.
    [[nodiscard]] virtual bool FetchPicture(CFrameDoc& doc, const OutputRect& rect, OutputStage stage) const;
    // Whether the last FetchPicture that failed did so for want of memory: the output then fails.
    virtual bool FetchRanOutOfMemory(const CFrameDoc& doc) const;
    // After the 8-bit surface has been released.
    virtual void OutputReleased(CFrameDoc& doc) const;
    // A save step: makes frame `frame` (0-based) the document's current one. False when it could not be
    // read; the step then writes the picture the document still holds.
    [[nodiscard]] virtual bool BringFrameIn(CFrameDoc& doc, int32_t frame, bool firstStep) const;
    // Whether the save step that has just brought its frame in writes it.
    virtual bool WritesFrame(const CFrameDoc& doc, bool firstStep) const;
    // Helper threads of the save's budget the kind makes frames on and has not yet taken when the
    // encoders start: they leave them free.
    virtual int FeedingThreads(const CFrameDoc& doc) const;
};
