/*
 * Parses one GIF frame in file order and turns its compressed data into pixel rows.
 * ReadGifFrameHeader steps over extensions to the image descriptor, settles the colours and leaves
 * the reader behind the minimum code size, where both decoding functions take over.
 * DecodeGifFramePixels writes straight into the bottom-up rows, while DecodeGifFrameWhole fills a
 * plain buffer that PlaceGifRows then sorts into them. The reader's position links the calls, so
 * decoding a frame again needs a seek back to the start of its data.
 */
#include "documents/GifBlocks.h"

#include "documents/GifFormat.h"
#include "platform/io/CheckedAlloc.h"
#include "platform/io/LittleEndian.h"

#include <cstring>

void ConvertGifColorTable(const uint8_t* rgb, size_t entries, RgbQuad* table) {
    for (size_t i = 0; i < entries; ++i, rgb += 3)
        table[i] = RgbQuad{rgb[2], rgb[1], rgb[0], 0};
}

bool ReadGifGraphicControl(GifFileReader& reader, GifGraphicControl& control) {
    uint8_t size = 0;
    // The size byte can ask for at most 255 bytes, so the array holds whatever block comes. Its
    // zeros stand in for what a short block lacks.
    uint8_t block[255] = {};
    uint8_t terminator = 0;
    if (!reader.ReadByte(size) || !reader.Read(block, size) || !reader.ReadByte(terminator))
        return false;
    control = GifGraphicControl{block[0], GetLE16(block + 1), block[3]};
    return true;
}

bool ReadGifImageDescriptor(GifFileReader& reader, GifImageDescriptor& descriptor) {
    uint8_t bytes[kGifImageDescriptorBytes];
    if (!reader.Read(bytes, sizeof bytes))
        return false;
    descriptor = GifImageDescriptor{GetLE16(bytes), GetLE16(bytes + 2), GetLE16(bytes + 4),
                                    GetLE16(bytes + 6), bytes[8]};
    return true;
}

Status ReadGifFrameHeader(GifFileReader& reader, const Palette& global, GifFrameHeader& header) {
    Status truncated(StatusCode::Truncated, "the file ends inside the frame");
    header = GifFrameHeader{};
    for (;;) {
        uint8_t introducer = 0;
        const bool read = reader.ReadByte(introducer);
        // The frame of a last Graphic Control Extension has no image.
        if (header.hasControl && (!read || introducer == kGifTrailer))
            return Status::Ok();
        if (!read)
            return truncated;
        if (introducer == kGifImageSeparator)
            break;
        if (introducer != kGifExtensionIntroducer)
            return Status(StatusCode::Damaged, "a byte that starts no GIF block");
        uint8_t label = 0;
        if (!reader.ReadByte(label))
            return truncated;
        if (label == kGifGraphicControlLabel) {
            GifGraphicControl control;
            if (!ReadGifGraphicControl(reader, control))
                return truncated;
            header.hasControl = true;
            // A later control extension before the same image replaces these flags. A packed byte
            // of 0x1D is kept as 0x0D.
            header.flags = control.packed & 0x0F;
        } else if (!reader.SkipSubBlocks()) {
            return truncated;
        }
    }
    if (!ReadGifImageDescriptor(reader, header.descriptor))
        return truncated;
    header.hasImage = true;
    if (header.descriptor.HasLocalTable()) {
        uint8_t localTable[kGifColorTableBytes];
        // The low three bits give 2 to 256 entries: 0x82 means 2 << 2 = 8, read as 24 bytes.
        // Entries 8 to 255 stay black from the reset at the top.
        const size_t entries = header.descriptor.LocalTableEntries();
        if (!reader.Read(localTable, 3 * entries))
            return truncated;
        ConvertGifColorTable(localTable, entries, header.colors);
    } else {
        std::memcpy(header.colors, global, sizeof(Palette));
    }
    // A file that ends here has no image data.
    uint8_t minCodeSize = 0;
    // Reaching the end here is still Ok, so the caller has to test hasData before decoding.
    header.hasData = reader.ReadByte(minCodeSize);
    header.minCodeSize = minCodeSize;
    if (header.hasData && (minCodeSize < kGifMinCodeSizeLowest || minCodeSize > kGifMinCodeSizeHighest))
        return Status(StatusCode::Damaged, "an LZW code size out of range");
    return Status::Ok();
}

Status DecodeGifFramePixels(GifFileReader& reader, GifLzwDecoder& decoder, const GifFrameHeader& header,
                            uint8_t* bits, bool& filled) {
    GifPixelTarget target;
    target.bits = bits;
    target.rowBytes = size_t(DibRowBytes(header.descriptor.width, 8));
    target.width = header.descriptor.width;
    target.height = header.descriptor.height;
    target.interlaced = header.descriptor.IsInterlaced();
    GifSubBlockSource data(reader);
    filled = false;
    if (!decoder.Decode(header.minCodeSize, data, target, &filled))
        return Status(StatusCode::Damaged, "the frame's LZW data cannot be decoded");
    return Status::Ok();
}

bool DecodeGifFrameWhole(GifFileReader& reader, GifLzwDecoder& decoder, const GifFrameHeader& header,
                         std::vector<uint8_t>& pixels) {
    // Widened before multiplying, as 65535 x 65535 does not fit a 32-bit int.
    const size_t count = size_t(header.descriptor.width) * size_t(header.descriptor.height);
    if (pixels.size() < count + GifLzwDecoder::kWholeSlack &&
        !TryResize(pixels, count + GifLzwDecoder::kWholeSlack))
        return false;
    GifSubBlockSource data(reader);
    bool filled = false;
    return decoder.DecodeWhole(header.minCodeSize, data, pixels.data(), count, filled) && filled;
}

void PlaceGifRows(const uint8_t* pixels, const GifImageDescriptor& descriptor, uint8_t* bits) {
    // Interlaced data brings the rows in four passes. With a height of 10 they arrive as 0, 8,
    // then 4, then 2, 6, then 1, 3, 5, 7, 9.
    static constexpr int kPassStart[4] = {0, 4, 2, 1};
    static constexpr int kPassStep[4] = {8, 8, 4, 2};
    const int width = descriptor.width;
    const int height = descriptor.height;
    const size_t rowBytes = size_t(DibRowBytes(width, 8));
    int row = 0;
    int pass = 0;
    for (int i = 0; i < height; ++i, pixels += width) {
        std::memcpy(bits + size_t(height - 1 - row) * rowBytes, pixels, size_t(width));
        if (!descriptor.IsInterlaced()) {
            ++row;
            continue;
        }
        // A low image can have no row in a pass, hence the loop: at height 3, row 0 steps to 8,
        // pass 1 would start at 4, so pass 2 goes on at row 2.
        row += kPassStep[pass];
        while (row >= height && pass < 3)
            row = kPassStart[++pass];
    }
}
