#pragma once

#include "platform/raster/DibTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>

// BMP files in the layouts other programs write: info headers of 12, 40, 52, 56, 64, 108 and 124
// bytes, rows stored top-down, bit-field pixels at 16 and 32 bits, and run-length encoding at 8 and
// 4 bits. Each becomes a bottom-up picture in a depth the rest of the program shows.

enum class BmpCoding : uint8_t { Rows, BitFields, Rle8, Rle4 };

// One colour of a bit-field pixel: the lowest bit of its mask and the mask's width.
struct BmpChannel {
    uint32_t shift = 0;
    uint32_t bits = 0;
};

struct BmpLayout {
    // A 40-byte header, BI_RGB, bottom-up: the file's rows are the picture's bytes.
    bool plain = false;
    BmpCoding coding = BmpCoding::Rows;
    bool topDown = false;
    // Depth of the pixels in the file.
    uint16_t fileBitCount = 0;
    // Red, green, blue of BitFields.
    BmpChannel channels[3];
    // Bytes from the pixel offset that the decoding reads.
    uint64_t dataBytes = 0;
};

// Reads the headers and the colour table. A plain file is only recognised (layout.plain, nothing
// else set): BmpFile.h reads it. For any other layout info gets the
// picture's header (40-byte form, positive height, the picture's depth, biSizeImage computed) and
// colour table: the file's entries (biClrUsed of them, else 2^depth, no more than lie before the
// pixels), the rest zero. Bit fields become 16 bits when they are 5-5-5, 32 bits when they are
// 8-8-8 at the usual places, else 24 bits. Refused: other header sizes, embedded JPEG or PNG
// pictures, depths of 2 or 64 bits, colour masks that are zero, overlap or have gaps, colour counts
// beyond 256, run-length pictures stored top-down, headers, tables or pixel data that the file does
// not hold, and pictures too large to hold.
[[nodiscard]] bool ReadBmpLayout(const std::string& path, BitmapInfo256& info, uint32_t& pixelOffset,
                                 BmpLayout& layout);

// Decodes layout.dataBytes of pixel data into the rows of the picture the header describes. A
// run-length picture starts at index 0 everywhere and keeps it where the data ends early or skips;
// a run, a delta or a line past the picture's edge fails. With bits null the data is only checked.
[[nodiscard]] bool DecodeBmpPixels(const uint8_t* data, const BmpLayout& layout,
                                   const BitmapInfoHeader& picture, uint8_t* bits);
