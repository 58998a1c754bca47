#pragma once

#include "documents/GifFileReader.h"
#include "platform/io/Status.h"
#include "platform/raster/DibTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The blocks of a GIF file as the document reads them from a GifFileReader.

// RGB triples of the file into blue, green, red, reserved 0.
void ConvertGifColorTable(const uint8_t* rgb, size_t entries, RgbQuad* table);

struct GifGraphicControl {
    uint8_t packed = 0;
    uint16_t delay = 0;
    uint8_t transparent = 0;
};

// The block size, the block and the terminator byte, from behind the label. Fields that a short
// block does not hold read as 0.
[[nodiscard]] bool ReadGifGraphicControl(GifFileReader& reader, GifGraphicControl& control);

struct GifImageDescriptor {
    uint16_t left = 0;
    uint16_t top = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t packed = 0;

    bool HasLocalTable() const { return (packed & 0x80) != 0; }
    bool IsInterlaced() const { return (packed & 0x40) != 0; }
    size_t LocalTableEntries() const { return size_t(2) << (packed & 0x07); }
};

// The nine bytes behind the image separator.
[[nodiscard]] bool ReadGifImageDescriptor(GifFileReader& reader, GifImageDescriptor& descriptor);

// What comes before a frame's image data: its last Graphic Control Extension, its descriptor, its
// colours (the local table, else the global one) and the LZW minimum code size.
struct GifFrameHeader {
    bool hasControl = false; // a Graphic Control Extension came before the image
    int32_t flags = 0;       // the low four bits of its packed byte
    // An image follows; false for a Graphic Control Extension the file ends behind (at the trailer
    // or at its end), whose frame shows the picture before it.
    bool hasImage = false;
    GifImageDescriptor descriptor;
    Palette colors = {};
    bool hasData = false; // the file does not end before the minimum code size
    int minCodeSize = 0;

    // The bytes of the frame's pixel block (bottom-up rows padded to four bytes).
    uint64_t SizeImage() const { return DibImageSize(descriptor.width, descriptor.height, 8); }
};

// Reads the blocks of a frame from its offset (the reader's position) up to its minimum code size.
// Fails when the file ends first (but for a frame of a Graphic Control Extension alone), at a byte
// that starts no block, or for a code size out of range.
Status ReadGifFrameHeader(GifFileReader& reader, const Palette& global, GifFrameHeader& header);

// Decodes the frame's image data, from behind the minimum code size, into pixel rows of the frame's
// size; filled tells whether every pixel was written (those it did not reach keep their bytes).
Status DecodeGifFramePixels(GifFileReader& reader, GifLzwDecoder& decoder, const GifFrameHeader& header,
                            uint8_t* bits, bool& filled);

// Decodes the frame's image data, from behind the minimum code size, whole into `pixels` (resized to
// the frame's pixels and the decoder's slack if smaller), in data order; true when every pixel was
// decoded. Quicker than row by row.
bool DecodeGifFrameWhole(GifFileReader& reader, GifLzwDecoder& decoder, const GifFrameHeader& header,
                         std::vector<uint8_t>& pixels);

// Pixels decoded in data order (GifLzwDecoder::DecodeWhole) into the frame's pixel block: each row
// to its place, the top row last, interlaced rows from their passes; the rows' padding is left as
// it is.
void PlaceGifRows(const uint8_t* pixels, const GifImageDescriptor& descriptor, uint8_t* bits);
