#pragma once

#include "documents/FrameDoc.h"
#include "output/Dither.h"
#include "output/FrameOptimizer.h"
#include "output/FramePool.h"
#include "output/GifEncoder.h"
#include "output/OutputKind.h"
#include "platform/io/AtomicOutputFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The document-facing side of the GIF save: renders each frame of the document and has the encoder
// turn it into blocks. Writes the frames of a save into a GIF89a file, new or appended to an
// existing one. The file is built under a temporary name beside the target (an append starts from
// a copy of the existing file) and takes the target's name only when Finish has written the
// trailer, so the target is always the old file or a complete new one.
class GifWriter {
public:
    // Prepares the output surface and starts a new file: header (logical screen = output size),
    // global colour table (the adjusted, inverted output palette) and loop block.
    Status StartNew(CFrameDoc& doc, const std::string& path, const OutputRect& rect);
    // Prepares the output surface and continues an existing file behind its last frame, over its
    // trailer. Refused, as a failure for the user, when the file cannot be opened or read, or when
    // the output is larger than its logical screen. Frames carry a local colour table when the
    // file's global table differs from the output palette.
    Status StartAppend(CFrameDoc& doc, const std::string& path, const OutputRect& rect);
    // Renders the current frame and writes it: graphic control extension, image descriptor, local
    // colour table if needed, LZW data. Fails, with nothing written, when there is no surface to
    // write from or an earlier write has failed. The opt-in settings: a quality palette is built over
    // the frames at the start, and with quality-local a frame whose colours it fits badly gets a
    // table of its own; dithering maps the pixels; optimisation (with disposal none or "do not
    // dispose") stores each frame as the smallest rectangle that changes what the screen shows,
    // unchanged pixels in it transparent where that makes the data smaller, so that every frame
    // composes exactly as the whole frame would. On several threads a whole frame is encoded and
    // written later, in turn; a write that fails then fails Finish.
    Status WriteFrame(CFrameDoc& doc, const OutputRect& rect);
    // Releases the surface, writes the trailer and gives the file the target's name. Fails when any
    // write failed; the target is then as it was.
    Status Finish(CFrameDoc& doc);
    // Releases the surface and drops the unfinished file; the target stays as it was.
    void Discard(CFrameDoc& doc);

    bool IsOpen() const { return m_file.IsOpen(); }
    // Whether writing the file has failed (a full disk); the save can then no longer complete it.
    bool WriteFailed() const { return m_file.Failed(); }
    Status WriteStatus() const { return m_file.WriteStatus(); }

private:
    Status Fail(CFrameDoc& doc, Status status);
    // What the opt-in settings need at the start of a save.
    void StartOptions(CFrameDoc& doc, int screenWidth, int screenHeight);
    // Picks a frame's own palette for quality-local saves; true when the frame takes one.
    bool ChooseFramePalette(CFrameDoc& doc, const OutputRect& rect);
    // The frame on the surface, cut down to what it changes, into m_block.
    Status PutOptimizedFrame(CFrameDoc& doc, const OutputPlacement& placement, bool localTable);
    // With more than one save thread, frames are encoded by a pool and written in order.
    void StartPool(CFrameDoc& doc);
    // The failure of a frame the pool did not take.
    Status PoolFailure(const Status& status) const;

    std::unique_ptr<FramePool> m_pool;

    AtomicOutputFile m_file;
    GifEncoder m_encoder;
    std::vector<uint8_t> m_block;
    Ditherer m_ditherer;
    Palette m_savePalette = {};               // the output palette the save started with, unadjusted
    Palette m_screenColors = {};              // the colours of the frames without a local table
    std::unique_ptr<ComposedScreen> m_screen; // with optimisation: the screen after the frames so far
    std::vector<uint8_t> m_candidate;
};

constexpr char kAppendOpenFailedMessage[] = "書き込みファイルがオープンできません";
constexpr char kScreenTooSmallMessage[] = "画面サイズが大き過ぎます。";
