/*
 * Checks the bytes the GIF encoder appends to a vector. A stream is built as a start block, frames
 * and a trailer, then compared at fixed offsets and again through giflib as an independent reader.
 * Further tests cover values that do not fit the format's 16-bit fields, an encoder used before
 * Allocate, and encoders running on several threads. Allocate must succeed before PutFrame, while
 * the start block and trailer need no encoder object.
 */
#include "output/GifEncoder.h"

#include "GiflibFiles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using testing_support::ReadWithGiflib;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

// The shift changes only red, so Palette(0) and Palette(7) differ in every entry and a mixed-up
// global and local table cannot pass. Red wraps at a byte: entry 250 shifted by 7 gives 1.
std::vector<RgbQuad> Palette(int shift) {
    std::vector<RgbQuad> colors(kPaletteEntries);
    for (int i = 0; i < kPaletteEntries; ++i)
        colors[size_t(i)] = RgbQuad{uint8_t(i / 2), uint8_t(255 - i), uint8_t(i + shift), 0};
    return colors;
}

// Indices x + 10 y + base, rows top first.
std::vector<uint8_t> Indices(int width, int height, int base) {
    // Indices(3, 2, 1) gives 1, 2, 3 and then 11, 12, 13; larger pictures wrap at 256.
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            pixels.push_back(uint8_t(base + x + 10 * y));
    }
    return pixels;
}

// Builds the stream in its constructor and keeps the tables and pixels beside it, because the
// frames only point at them and the test later compares against them.
struct Encoded {
    std::vector<RgbQuad> global = Palette(0);
    std::vector<RgbQuad> local = Palette(7);
    std::vector<uint8_t> first = Indices(3, 2, 1);
    std::vector<uint8_t> secondBottomUp;
    std::vector<uint8_t> bytes;
    Status status;

    // A 5 x 3 screen (background 7, plays once): a 3 x 2 frame at 1, 1 on the global table, then a
    // whole-screen frame with a local table whose rows lie bottom-up in memory.
    Encoded() {
        const std::vector<uint8_t> second = Indices(5, 3, 100);
        // Stores row 2 first and row 0 last, so memory holds 120 to 124, then 110 to 114, then 100
        // to 104.
        for (int y = 2; y >= 0; --y)
            secondBottomUp.insert(secondBottomUp.end(), second.begin() + 5 * y, second.begin() + 5 * y + 5);
        GifEncoder encoder;
        // Each later step runs only while the status is good, so the test reports the first
        // failure.
        status = encoder.Allocate();
        if (status)
            status = GifEncoder::PutStart(GifScreen{5, 3, 7, global.data(), true}, bytes);
        GifFrame a;
        a.topRow = first.data();
        a.stride = 3;
        a.width = 3;
        a.height = 2;
        a.left = 1;
        a.top = 1;
        // The byte goes into the control block as it is: bit 0 marks the transparent index as
        // valid and bits 2 to 4 hold disposal 2.
        a.flags = 0x09;
        a.interval = 150;
        a.transparent = 4;
        if (status)
            status = encoder.PutFrame(a, bytes);
        GifFrame b;
        // The top row is the last one stored, at byte 10, and the negative stride steps back
        // through memory to the rows below it.
        b.topRow = secondBottomUp.data() + 2 * 5;
        b.stride = -5;
        b.width = 5;
        b.height = 3;
        b.localPalette = local.data();
        b.flags = 0x04;
        b.interval = 95; // 9 hundredths: the division truncates
        if (status)
            status = encoder.PutFrame(b, bytes);
        GifEncoder::PutTrailer(bytes);
    }
};

TEST(GifEncoder, BlocksDecodeAsWrittenBlockByBlock) {
    const Encoded e;
    ASSERT_TRUE(e.status) << e.status.Message();
    // Header and screen descriptor: signature, size, global table of 256 entries, background.
    ASSERT_GE(e.bytes.size(), 13u + 768u + 19u);
    EXPECT_EQ(std::string(e.bytes.begin(), e.bytes.begin() + 6), "GIF89a");
    // The high bit announces a global table and the low three bits, 7, give its size as 2^(7 + 1)
    // = 256 entries.
    EXPECT_EQ(e.bytes[10], 0xF7);
    EXPECT_EQ(e.bytes.back(), 0x3B) << "the trailer";
    // The first frame's Graphic Control Extension follows the table and the loop block.
    const size_t control = 13 + 768 + 19;
    // The interval of 150 becomes a delay of 15, stored low byte first, followed by the
    // transparent index 4 and the block's end.
    EXPECT_EQ(std::vector<uint8_t>(e.bytes.begin() + long(control), e.bytes.begin() + long(control) + 8),
              (std::vector<uint8_t>{0x21, 0xF9, 4, 0x09, 15, 0, 4, 0}));
    // The packed byte is the last of the descriptor's ten; a local table would set its high bit.
    EXPECT_EQ(e.bytes[control + 8 + 9], 0x07) << "no local table on the first frame";

    TempDir dir;
    const std::string path = dir.File("encoded.gif");
    WriteFileBytes(path, e.bytes);
    const auto decoded = ReadWithGiflib(path);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.screenWidth, 5);
    EXPECT_EQ(decoded.screenHeight, 3);
    EXPECT_EQ(decoded.background, 7);
    EXPECT_EQ(decoded.globalColors, e.global);
    EXPECT_EQ(decoded.loopCount, 1);
    ASSERT_EQ(decoded.frames.size(), 2u);

    const auto& a = decoded.frames[0];
    EXPECT_EQ((std::vector<int>{a.left, a.top, a.width, a.height}), (std::vector<int>{1, 1, 3, 2}));
    EXPECT_EQ(a.controlPacked, 0x09);
    EXPECT_EQ(a.delay, 15);
    EXPECT_EQ(a.transparent, 4);
    EXPECT_FALSE(a.localTable);
    EXPECT_EQ(a.pixels, e.first);

    const auto& b = decoded.frames[1];
    EXPECT_EQ((std::vector<int>{b.left, b.top, b.width, b.height}), (std::vector<int>{0, 0, 5, 3}));
    EXPECT_EQ(b.controlPacked, 0x04);
    EXPECT_EQ(b.delay, 9);
    EXPECT_EQ(b.transparent, 0);
    EXPECT_TRUE(b.localTable);
    EXPECT_EQ(b.colors, e.local);
    EXPECT_EQ(b.pixels, Indices(5, 3, 100)) << "rows come out top first whatever their order in memory";
}

TEST(GifEncoder, FieldsBeyondSixteenBitsAreRefusedAndAddNothing) {
    const std::vector<RgbQuad> palette = Palette(0);
    std::vector<uint8_t> out;
    EXPECT_EQ(GifEncoder::PutStart(GifScreen{65536, 1, 0, palette.data(), false}, out).Code(),
              StatusCode::TooLarge);
    EXPECT_TRUE(out.empty());

    const uint8_t pixel = 0;
    GifFrame frame;
    frame.topRow = &pixel;
    frame.stride = 1;
    frame.width = 1;
    frame.height = 1;
    GifEncoder unallocated;
    // Without Allocate the encoder refuses even a valid frame.
    EXPECT_EQ(unallocated.PutFrame(frame, out).Code(), StatusCode::Refused);
    GifEncoder encoder;
    ASSERT_TRUE(encoder.Allocate());
    // One placement is a step above the 16-bit range and the other a step below zero. Both must
    // fail before any byte is appended, or the stream would hold half a frame.
    for (const auto& [left, top] : {std::pair{65536, 0}, std::pair{0, -1}}) {
        frame.left = left;
        frame.top = top;
        EXPECT_EQ(encoder.PutFrame(frame, out).Code(), StatusCode::TooLarge) << left << ", " << top;
    }
    EXPECT_TRUE(out.empty());
    frame.left = 65535;
    frame.top = 0;
    EXPECT_TRUE(encoder.PutFrame(frame, out)) << "the largest placement fits";
}

// Encoders share nothing: frames encoded on threads give the bytes of one encoder in a row.
TEST(GifEncoder, EncodersOnThreadsGiveTheSerialBytes) {
    const std::vector<uint8_t> pixels = Indices(64, 48, 3);
    GifFrame frame;
    frame.topRow = pixels.data();
    frame.stride = 64;
    frame.width = 64;
    frame.height = 48;
    std::vector<uint8_t> serial;
    GifEncoder one;
    ASSERT_TRUE(one.Allocate());
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(one.PutFrame(frame, serial));

    // All four parts exist before a thread starts, so the references the threads hold stay valid
    // and no two threads write to the same vector.
    std::vector<std::vector<uint8_t>> parts(4);
    std::vector<std::thread> threads;
    for (auto& part : parts) {
        threads.emplace_back([&frame, &part] {
            // A failure in here needs no report of its own: the part would lack bytes and the
            // final comparison would fail.
            GifEncoder encoder;
            if (encoder.Allocate())
                (void)encoder.PutFrame(frame, part);
        });
    }
    for (auto& t : threads)
        t.join();
    // Parts are joined in index order, not in the order the threads finish.
    std::vector<uint8_t> joined;
    for (const auto& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    EXPECT_EQ(joined, serial);
}

} // namespace
