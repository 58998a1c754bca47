#pragma once

#include "output/LzwEncoder.h"
#include "platform/io/Status.h"
#include "platform/raster/DibTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The start of a GIF89a file: the logical screen and its global colour table of 256 entries.
struct GifScreen {
    int width = 0;
    int height = 0;
    int background = 0;               // index of the background colour
    const RgbQuad* palette = nullptr; // 256 entries
    bool playOnce = false;            // the loop block's count: 1 plays once, 0 repeats for ever
};

// One frame: 8-bit indices placed on the logical screen, with its Graphic Control Extension.
struct GifFrame {
    const uint8_t* topRow = nullptr; // the top row's first index
    ptrdiff_t stride = 0;            // bytes from one row to the next one down
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    const RgbQuad* localPalette = nullptr; // 256 entries written as a local table; none when null
    int flags = 0;                         // the extension's packed byte
    int interval = 0;                      // milliseconds; written in hundredths, truncated
    int transparent = 0;                   // index of the transparent colour
    // Lossy coding: a pixel may be written as another index whose colour lies within this distance
    // of its own (LzwLossy); 0 codes every index as it is.
    int lossy = 0;
    const RgbQuad* colors = nullptr; // with lossy, the 256 colours of a frame without a local table
};

// Turns screens and frames into the blocks of a GIF file, appended to a byte buffer. It knows
// nothing of documents or files; each encoder owns its LZW table, so encoders on different threads
// share nothing.
class GifEncoder {
public:
    // The LZW table; fails when it cannot be allocated. The frames need it.
    Status Allocate();

    // Header, logical screen descriptor, global colour table and loop block. Fails for a screen
    // larger than the 16-bit fields hold.
    static Status PutStart(const GifScreen& screen, std::vector<uint8_t>& out);
    // Graphic Control Extension, image descriptor, local colour table when given, the LZW data
    // and the block terminator. Fails, adding nothing, for a frame whose placement or size the
    // 16-bit fields do not hold.
    Status PutFrame(const GifFrame& frame, std::vector<uint8_t>& out);
    // As PutFrame for a frame whose rows lie one after another (the stride is the width), with LZW
    // codes of `minCodeSize` bits, where each pixel may instead be written as alternates[i]; see
    // LzwEncoder::EncodeChoice.
    Status PutChoiceFrame(const GifFrame& frame, const uint8_t* alternates, int minCodeSize,
                          std::vector<uint8_t>& out);
    static void PutTrailer(std::vector<uint8_t>& out);

    // Whether a placement or size fits the 16-bit fields, and the failure of one that does not.
    static bool Fits(int value) { return value >= 0 && value <= 0xFFFF; }
    static Status TooLarge();

private:
    Status PutFrameStart(const GifFrame& frame, int minCodeSize, std::vector<uint8_t>& out) const;
    LzwEncoder m_lzw;
    std::vector<uint8_t> m_rows; // a lossy frame's rows one after another
};

// The minimum code size of the LZW data of 8-bit frames.
constexpr uint8_t kGifFrameMinCodeSize = 8;
