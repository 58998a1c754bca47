/*
 * Serialises a screen and its frames as GIF blocks at the end of the caller's byte vector, leaving
 * the image codes to the LZW encoder. The calls follow the file's order: the start once, then one
 * call a frame, then the trailer. Frames are refused until the LZW table is allocated. Both frame
 * calls share the blocks before the image data, differ in how the indices are coded, and end with
 * the zero byte that closes the data.
 */
#include "output/GifEncoder.h"

#include "documents/GifFormat.h"
#include "documents/SaveSettings.h"
#include "platform/io/CheckedAlloc.h"

#include <cstring>

namespace {

constexpr uint8_t kGlobalTablePacked = 0xF7; // global table of 256 entries, 8-bit colour resolution
// Bit 7 announces a local table and the low three bits, 7, give its size: 2 << 7 = 256 entries.
// Without bit 7 no table follows and the size bits mean nothing.
constexpr uint8_t kLocalTablePacked = 0x87;
constexpr uint8_t kNoTablePacked = 0x07;

void Put8(std::vector<uint8_t>& out, unsigned value) {
    out.push_back(uint8_t(value));
}

// Low byte first: 300 (0x012C) goes out as 2C 01. Bits above the sixteenth are dropped, which is
// why sizes and positions have to pass Fits beforehand.
void Put16(std::vector<uint8_t>& out, unsigned value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

// Header and logical screen descriptor.
void PutHeader(std::vector<uint8_t>& out, int width, int height, int background) {
    for (char c : {'G', 'I', 'F', '8', '9', 'a'})
        Put8(out, uint8_t(c));
    Put16(out, unsigned(width));
    Put16(out, unsigned(height));
    Put8(out, kGlobalTablePacked);
    Put8(out, unsigned(background));
    Put8(out, 0);
}

// 256 red, green, blue triples.
void PutColorTable(std::vector<uint8_t>& out, const RgbQuad* palette) {
    for (int i = 0; i < kPaletteEntries; ++i) {
        Put8(out, palette[i].rgbRed);
        Put8(out, palette[i].rgbGreen);
        Put8(out, palette[i].rgbBlue);
    }
}

// The application extension with the loop count: 0 repeats for ever, 1 plays once.
void PutLoopExtension(std::vector<uint8_t>& out, bool playOnce) {
    Put8(out, kGifExtensionIntroducer);
    Put8(out, kGifApplicationLabel);
    Put8(out, 11);
    for (char c : {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'})
        Put8(out, uint8_t(c));
    Put8(out, 3);
    Put8(out, 1);
    Put16(out, playOnce ? 1 : 0);
    Put8(out, 0);
}

// Frame flags, delay in hundredths of a second, transparent index.
void PutGraphicControl(std::vector<uint8_t>& out, int flags, int interval, int transparent) {
    Put8(out, kGifExtensionIntroducer);
    Put8(out, kGifGraphicControlLabel);
    Put8(out, 4);
    Put8(out, unsigned(flags) & 0xFF);
    // Whole hundredths of a second only: 55 ms is written as 5, and anything under 10 ms as 0.
    Put16(out, unsigned(interval / 10));
    Put8(out, unsigned(transparent));
    Put8(out, 0);
}

void PutImageDescriptor(std::vector<uint8_t>& out, int left, int top, int width, int height,
                        bool localTable) {
    Put8(out, kGifImageSeparator);
    Put16(out, unsigned(left));
    Put16(out, unsigned(top));
    Put16(out, unsigned(width));
    Put16(out, unsigned(height));
    Put8(out, localTable ? kLocalTablePacked : kNoTablePacked);
}

// The bound of a lossy frame; false for a lossless one.
bool LossyOf(const GifFrame& frame, LzwLossy& lossy) {
    // Distances are measured between the colours the frame is shown with: its local table when it
    // has one, else the colours the caller supplied.
    lossy.colors = frame.localPalette ? frame.localPalette : frame.colors;
    lossy.bound = frame.lossy;
    // -1 matches no 8-bit index, so it stands for a frame without transparency.
    lossy.transparent = (frame.flags & GIF_FLAG_TRANSPARENT) ? (frame.transparent & 0xFF) : -1;
    // Without colours there is nothing to measure a distance by, so the frame is coded lossless
    // even when a bound is set.
    return lossy.bound > 0 && lossy.colors;
}

Status NoCodesMemory() {
    return Status(StatusCode::NoMemory, "out of memory for the frame's codes");
}

} // namespace

Status GifEncoder::TooLarge() {
    return Status(StatusCode::TooLarge, "the output is too large for a GIF (65535 pixels a side)");
}

Status GifEncoder::Allocate() {
    // A table already allocated is kept, so calling this again is harmless.
    if (!m_lzw.IsAllocated() && !m_lzw.Allocate())
        return Status(StatusCode::NoMemory, "out of memory");
    return Status::Ok();
}

Status GifEncoder::PutStart(const GifScreen& screen, std::vector<uint8_t>& out) {
    if (!Fits(screen.width) || !Fits(screen.height))
        return TooLarge();
    PutHeader(out, screen.width, screen.height, screen.background);
    PutColorTable(out, screen.palette);
    PutLoopExtension(out, screen.playOnce);
    return Status::Ok();
}

// The blocks of a frame before its image data: the checks, the Graphic Control Extension, the image
// descriptor, the local table and the minimum code size.
Status GifEncoder::PutFrameStart(const GifFrame& frame, int minCodeSize, std::vector<uint8_t>& out) const {
    // All checks come before the first byte is put, so a refused frame leaves the buffer as it
    // was.
    if (!Fits(frame.left) || !Fits(frame.top) || !Fits(frame.width) || !Fits(frame.height))
        return TooLarge();
    if (!m_lzw.IsAllocated())
        return Status(StatusCode::Refused, "the encoder's table is not allocated");
    PutGraphicControl(out, frame.flags, frame.interval, frame.transparent);
    PutImageDescriptor(out, frame.left, frame.top, frame.width, frame.height, frame.localPalette != nullptr);
    if (frame.localPalette)
        PutColorTable(out, frame.localPalette);
    Put8(out, unsigned(minCodeSize));
    return Status::Ok();
}

Status GifEncoder::PutFrame(const GifFrame& frame, std::vector<uint8_t>& out) {
    if (Status status = PutFrameStart(frame, kGifFrameMinCodeSize, out); !status)
        return status;
    LzwLossy lossy;
    if (LossyOf(frame, lossy)) {
        // The choice coding takes the rows one after another.
        const size_t count = size_t(frame.width) * size_t(frame.height);
        const uint8_t* rows = frame.topRow;
        // Rows that already lie one after another are read in place. Others, such as a bottom-up
        // surface with a negative stride, are copied top row first into m_rows, which is kept
        // between frames. With width 6 and stride -8, row 2 is read 16 bytes before topRow and
        // lands at offset 12.
        if (frame.stride != frame.width && count > 0) {
            if (!TryResize(m_rows, count))
                return NoCodesMemory();
            for (int y = 0; y < frame.height; ++y)
                std::memcpy(m_rows.data() + size_t(y) * size_t(frame.width), frame.topRow + y * frame.stride,
                            size_t(frame.width));
            rows = m_rows.data();
        }
        // The rows serve as their own alternates, so only the lossy bound lets a pixel change.
        if (!m_lzw.EncodeChoice(rows, rows, count, kGifFrameMinCodeSize, out, &lossy))
            return NoCodesMemory();
    } else if (!m_lzw.Encode(frame.topRow, frame.stride, frame.width, frame.height, out)) {
        return NoCodesMemory();
    }
    Put8(out, 0);
    return Status::Ok();
}

Status GifEncoder::PutChoiceFrame(const GifFrame& frame, const uint8_t* alternates, int minCodeSize,
                                  std::vector<uint8_t>& out) {
    if (Status status = PutFrameStart(frame, minCodeSize, out); !status)
        return status;
    const size_t count = size_t(frame.width) * size_t(frame.height);
    LzwLossy lossy;
    // The stride is not consulted here: count indices are read straight on from topRow, and as
    // many from the alternates when there are any. A null bound leaves the alternates as the only
    // other choice.
    if (!m_lzw.EncodeChoice(frame.topRow, alternates ? alternates : frame.topRow, count, minCodeSize, out,
                            LossyOf(frame, lossy) ? &lossy : nullptr))
        return NoCodesMemory();
    Put8(out, 0);
    return Status::Ok();
}

void GifEncoder::PutTrailer(std::vector<uint8_t>& out) {
    Put8(out, kGifTrailer);
}
