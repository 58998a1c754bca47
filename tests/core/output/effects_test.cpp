/*
 * Checks the glass and invert effects, which change a picture's memory in place. Each test fills a
 * small picture by a formula, applies one effect to a copy and compares the copy with the
 * untouched picture or with the formula. Glass moves pixels without changing their values; invert
 * changes colours, in the table for indexed pictures and in the pixels at 24 bits. Each effect
 * answers to its own flag alone.
 */
#include "documents/Effects.h"

#include "documents/FrameDocState.h"
#include "memory_doc.h"

#include <gtest/gtest.h>

using output_test::Picture;

namespace {

// Gives every pixel of these small pictures a different 24-bit colour, so one taken from the wrong
// place shows. The sums cannot repeat while x stays below 101, and an odd multiplier keeps them
// apart modulo 2^24.
uint32_t Distinct(int x, int y) {
    return uint32_t(x * 13 + y * 101 + 1) * 0x010203u & 0xFFFFFF;
}

// Where the glass effect takes each pixel from: whole tiles of 8 are mirrored along each axis;
// columns of the right margin only vertically and rows of the bottom margin only horizontally.
int GlassSource(int v, int size) {
    // With size 17, v = 3 lies in the tile at 0 and comes from 4, while v = 16 begins a tile that
    // would end at 24 and so stays where it is.
    const int tile = v / 8 * 8;
    return tile + 8 <= size ? tile + 7 - (v - tile) : v;
}

TEST(Glass, SeventeenByNineTurnsWholeTilesAndMirrorsTheMargins) {
    for (int bits : {8, 24}) {
        const int w = 17, h = 9;
        // At 8 bits the value is a palette index; the largest, 16 + 17 * 8 = 152, still fits a
        // byte.
        auto color = [&](int x, int y) { return bits == 8 ? uint32_t(x + 17 * y) : Distinct(x, y); };
        const Picture before = Picture::Make(w, h, bits, color);
        Picture after = before;
        ApplyGlass(after.info.bmiHeader, after.bits.data(), FDF_GLASS, 8);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const int sx = GlassSource(x, w), sy = GlassSource(y, h);
                // Rows lie bottom-up and 17 index bytes are padded to 20, so the top row starts at
                // byte 8 * 20 = 160.
                const uint32_t expected = bits == 8 ? uint32_t(after.bits[size_t(h - 1 - y) * 20 + size_t(x)])
                                                    : after.ColorAt(x, y);
                EXPECT_EQ(expected, color(sx, sy)) << bits << " bits at " << x << "," << y;
            }
        }
        // Row padding is not touched.
        EXPECT_EQ(after.bits.size(), before.bits.size());
        // A row is 17 bytes padded to 20 at 8 bits and 51 padded to 52 at 24, so both depths have
        // padding to check.
        const size_t rowBytes = size_t(DibRowBytes(w, bits));
        for (int y = 0; y < h; ++y)
            for (size_t b = size_t(w) * size_t(bits / 8); b < rowBytes; ++b)
                EXPECT_EQ(after.bits[size_t(y) * rowBytes + b], 0);
    }
}

TEST(Glass, DoesNothingBelowEightBitsOrWhenOff) {
    for (int bits : {1, 4}) {
        const Picture before = Picture::Make(16, 16, bits, [](int x, int y) { return uint32_t(x ^ y); });
        Picture after = before;
        ApplyGlass(after.info.bmiHeader, after.bits.data(), FDF_GLASS | FDF_INVERT, 8);
        EXPECT_EQ(after.bits, before.bits) << bits;
    }
    // Here the depth would allow glass, but its flag is missing.
    const Picture before = Picture::Make(16, 16, 24, Distinct);
    Picture after = before;
    ApplyGlass(after.info.bmiHeader, after.bits.data(), FDF_INVERT, 8);
    EXPECT_EQ(after.bits, before.bits);
}

TEST(Invert, IndexedPicturesInvertTheirUsedEntriesAndTheSurfaceTable) {
    for (int bits : {1, 4, 8}) {
        // The fourth byte is 0x44 in every entry because inverting must leave it alone.
        auto entry = [](int i) { return RgbQuad{uint8_t(i), uint8_t(i * 3), uint8_t(200 - i / 2), 0x44}; };
        const Picture before = Picture::Make(
            5, 3, bits, [](int x, int y) { return uint32_t(x + y); }, entry);
        Picture after = before;
        auto surface = DibSurface::Create(after.info.bmiHeader, after.info.bmiColors);
        ASSERT_TRUE(surface);
        ApplyInvert(after.info, after.bits.data(), FDF_INVERT, surface.get());
        // At 1 bit only entries 0 and 1 change: entry 0 goes from 0, 0, 200 to 255, 255, 55, and
        // entry 2 onwards keeps its colour.
        const int used = 1 << bits;
        for (int i = 0; i < 256; ++i) {
            const RgbQuad e = entry(i);
            const RgbQuad expected = i < used ? RgbQuad{uint8_t(255 - e.rgbBlue), uint8_t(255 - e.rgbGreen),
                                                        uint8_t(255 - e.rgbRed), 0x44}
                                              : e;
            EXPECT_EQ(after.info.bmiColors[i], expected) << bits << " bits, entry " << i;
            if (i < used) {
                EXPECT_EQ(surface->Colors()[i], expected);
            }
        }
        EXPECT_EQ(after.bits, before.bits) << "the indices stay";
    }
}

TEST(Invert, FullColourPicturesInvertEveryChannel) {
    const Picture before = Picture::Make(7, 3, 24, Distinct);
    Picture after = before;
    ApplyInvert(after.info, after.bits.data(), FDF_INVERT, nullptr);
    // Subtracting from 0xFFFFFF never borrows between bytes, so it inverts the three channels
    // separately.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(after.ColorAt(x, y), 0xFFFFFFu - before.ColorAt(x, y));
    Picture off = before;
    ApplyInvert(off.info, off.bits.data(), FDF_GLASS, nullptr);
    EXPECT_EQ(off.bits, before.bits);
}

} // namespace
