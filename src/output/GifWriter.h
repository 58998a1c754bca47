#pragma once

#include "documents/FrameDoc.h"
#include "output/GifFramePool.h"
#include "output/LzwEncoder.h"
#include "output/OutputKind.h"
#include "platform/io/AtomicOutputFile.h"

#include <cstdint>
#include <string>
#include <vector>

class Prompt;

// Writes the frames of a save into a GIF89a file, new or appended to an existing one. The file is
// built under a temporary name beside the target (an append starts from a copy of the existing file)
// and takes the target's name only when Finish has written the trailer, so the target is always the
// old file or a complete new one.
class GifWriter {
public:
    // Prepares the output surface and starts a new file: header (logical screen = output size),
    // global colour table (the adjusted, inverted output palette) and loop block. Nothing is shown
    // on failure.
    [[nodiscard]] bool StartNew(CFrameDoc& doc, const std::string& path, const OutputRect& rect);
    // Prepares the output surface and continues an existing file behind its last frame, over its
    // trailer. Refused, with a message, when the file cannot be opened or read, or when the output
    // is larger than its logical screen. Frames carry a local colour table when the file's global
    // table differs from the output palette.
    [[nodiscard]] bool StartAppend(CFrameDoc& doc, const std::string& path, const OutputRect& rect,
                                   Prompt& prompt);
    // Renders the current frame and writes it: graphic control extension, image descriptor, local
    // colour table if needed, LZW data. False, with nothing written, when there is no surface to
    // write from or an earlier write has failed. On several threads the frame is encoded and written
    // later, in turn; a write that fails then fails Finish.
    [[nodiscard]] bool WriteFrame(CFrameDoc& doc, const OutputRect& rect);
    // Releases the surface, writes the trailer and gives the file the target's name. False when any
    // write failed; the target is then as it was.
    [[nodiscard]] bool Finish(CFrameDoc& doc);
    // Releases the surface and drops the unfinished file; the target stays as it was.
    void Discard(CFrameDoc& doc);

    bool IsOpen() const { return m_file.IsOpen(); }
    // Whether writing the file has failed (a full disk); the save can then no longer complete it.
    bool WriteFailed() const { return m_file.Failed(); }

private:
    [[nodiscard]] bool Fail(CFrameDoc& doc);
    // With more than one save thread, frames are encoded by a pool and written in order.
    void StartPool();

    std::unique_ptr<GifFramePool> m_pool;

    AtomicOutputFile m_file;
    LzwEncoder m_encoder;
    std::vector<uint8_t> m_block;
};

constexpr char kAppendOpenFailedMessage[] = "書き込みファイルがオープンできません";
constexpr char kScreenTooSmallMessage[] = "画面サイズが大き過ぎます。";
