/*
 * Checks what a document turns into when it is written out: the 8-bit output surface, the effects
 * surface, and the BMP files made from them. Most tests open a MemoryDoc on pictures coloured by
 * Colour, set adjustments or effect flags on the document, render, and compare with values worked
 * out here from the same formula. The output surface lives in the document between
 * PrepareOutputSurface and ReleaseOutputSurface, so results are copied out before the release.
 * Settings stay on the document too, and later renders in a test build on earlier ones.
 */
#include "output/OutputRender.h"

#include "GiflibFiles.h"
#include "documents/Effects.h"
#include "documents/GifDoc.h"
#include "memory_doc.h"

#include <gtest/gtest.h>

using output_test::MemoryDoc;
using output_test::Picture;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

namespace {

// Gives 0xRRGGBB, the form Picture::Make takes for 24 bits, and serves as the expected value
// later. Colour(3, 3) is red 120, green 75, blue 63. The channels wrap at 256, so neighbouring
// pixels differ clearly.
uint32_t Colour(int x, int y) {
    return uint32_t(x * 40 % 256) << 16 | uint32_t(y * 25 % 256) << 8 | uint32_t((x * y * 7) % 256);
}

// The indices and written palette of one 8-bit render.
struct Rendered {
    std::vector<uint8_t> indices; // top row first
    std::vector<RgbQuad> palette;
    int width = 0, height = 0;
};

// Prepares, renders, copies and releases, so each call starts on a new surface. The size comes
// from the output header, and the rows, bottom-up and padded in memory, are packed top row first
// without padding. Without output bits the result stays empty.
Rendered Render(MemoryDoc& doc, const OutputRect& rect) {
    Rendered r;
    EXPECT_TRUE(PrepareOutputSurface(doc, rect));
    EXPECT_TRUE(RenderOutputFrame(doc, rect));
    if (!doc.m_pOutBits)
        return r;
    const BitmapInfo256& h = *doc.m_pOutHeader;
    r.width = h.bmiHeader.biWidth;
    r.height = h.bmiHeader.biHeight;
    const size_t rowBytes = size_t(DibRowBytes(r.width, 8));
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            r.indices.push_back(doc.m_pOutBits[size_t(r.height - 1 - y) * rowBytes + size_t(x)]);
    r.palette.assign(h.bmiColors, h.bmiColors + 256);
    ReleaseOutputSurface(doc);
    return r;
}

TEST(OutputRender, AdjustmentAndInversionChangeThePaletteNotTheIndices) {
    MemoryDoc doc;
    ASSERT_TRUE(doc.Open({Picture::Make(13, 9, 24, Colour)}));
    const Rendered plain = Render(doc, OutputRect::OfSize(26, 18));
    doc.m_save.nAdjustRed = 100;
    doc.m_save.nAdjustBlue = -30;
    const Rendered adjusted = Render(doc, OutputRect::OfSize(26, 18));
    // The adjustments above are still set, so this render has both.
    doc.m_dwFlags |= FDF_INVERT;
    const Rendered inverted = Render(doc, OutputRect::OfSize(26, 18));
    EXPECT_EQ(adjusted.indices, plain.indices);
    EXPECT_EQ(inverted.indices, plain.indices);
    for (int i = 0; i < 256; ++i) {
        const RgbQuad& s = doc.m_outputPalette[i];
        // RgbQuad lists blue first. Adjustment comes before inversion, and clamping makes the
        // order matter: entry 255 has red 224, which is raised to 255 and inverted to 0, whereas
        // inverting first would give 31 + 100 = 131.
        const RgbQuad a{uint8_t(std::max(0, s.rgbBlue - 30)), s.rgbGreen,
                        uint8_t(std::min(255, s.rgbRed + 100)), s.rgbReserved};
        EXPECT_EQ(plain.palette[size_t(i)], s);
        EXPECT_EQ(adjusted.palette[size_t(i)], a);
        EXPECT_EQ(inverted.palette[size_t(i)], (RgbQuad{uint8_t(255 - a.rgbBlue), uint8_t(255 - a.rgbGreen),
                                                        uint8_t(255 - a.rgbRed), a.rgbReserved}));
    }
    // The document's own palette is never adjusted.
    EXPECT_EQ(doc.m_outputPalette[255], (RgbQuad{192, 224, 224, 0}));
}

TEST(OutputRender, IndicesAreTheNearestEntriesOfTheScaledPicture) {
    MemoryDoc doc;
    ASSERT_TRUE(doc.Open({Picture::Make(13, 9, 24, Colour)}));
    const Rendered r = Render(doc, OutputRect::OfSize(20, 7));
    ASSERT_EQ(r.width, 20);
    ASSERT_EQ(r.height, 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 20; ++x) {
            // Scaling picks a source pixel by integer division and does not blend. Column 19 shows
            // 19 * 13 / 20 = 12; the seven rows show 0, 1, 2, 3, 5, 6 and 7 of the picture.
            const uint32_t c = Colour(x * 13 / 20, y * 9 / 7);
            int best = 0, bestDistance = 1 << 30;
            for (int i = 0; i < 256; ++i) {
                const RgbQuad& e = doc.m_outputPalette[i];
                const int dr = int(c >> 16) - e.rgbRed, dg = int(c >> 8 & 255) - e.rgbGreen,
                          db = int(c & 255) - e.rgbBlue;
                // The strict comparison keeps the lowest index when two entries are equally near,
                // and the renderer must settle ties the same way.
                if (dr * dr + dg * dg + db * db < bestDistance) {
                    bestDistance = dr * dr + dg * dg + db * db;
                    best = i;
                }
            }
            EXPECT_EQ(r.indices[size_t(y * 20 + x)], best) << x << "," << y;
        }
}

TEST(OutputRender, GlassMovesWholeIndicesAsOnTheDisplay) {
    MemoryDoc doc;
    ASSERT_TRUE(doc.Open({Picture::Make(17, 9, 24, Colour)}));
    const Rendered plain = Render(doc, OutputRect::OfSize(17, 9));
    doc.m_dwFlags |= FDF_GLASS;
    const Rendered glass = Render(doc, OutputRect::OfSize(17, 9));
    // Mirrors each whole tile of 8 in place and leaves a partial tile at the edge alone. With size
    // 17, column 0 shows 7 and 8 shows 15, while 16 stays, since its tile would end at 24. The
    // sizes 17 and 9 leave one such column and row.
    auto source = [](int v, int size) { return v / 8 * 8 + 8 <= size ? v / 8 * 8 + 7 - v % 8 : v; };
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 17; ++x)
            EXPECT_EQ(glass.indices[size_t(y * 17 + x)],
                      plain.indices[size_t(source(y, 9) * 17 + source(x, 17))]);
}

TEST(OutputRender, NewSizeMakesANewSurfaceOldSizeKeepsIt) {
    MemoryDoc doc;
    ASSERT_TRUE(doc.Open({Picture::Make(4, 4, 24, Colour)}));
    ASSERT_TRUE(PrepareOutputSurface(doc, OutputRect::OfSize(8, 8)));
    ASSERT_TRUE(RenderOutputFrame(doc, OutputRect::OfSize(8, 8)));
    const DibSurface* kept = doc.m_hOutDC.get();
    ASSERT_TRUE(RenderOutputFrame(doc, OutputRect::OfSize(8, 8)));
    EXPECT_EQ(doc.m_hOutDC.get(), kept);
    // No new prepare call is needed: the render itself notices that the size has changed and
    // replaces the surface.
    ASSERT_TRUE(RenderOutputFrame(doc, OutputRect::OfSize(5, 3)));
    EXPECT_EQ(doc.m_hOutDC->Width(), 5);
    EXPECT_EQ(doc.m_pOutHeader->bmiHeader.biWidth, 5);
    // Rows of 5 bytes are padded to 8, and three of them make 24.
    EXPECT_EQ(doc.m_pOutHeader->bmiHeader.biSizeImage, 24u);
    // The document keeps its own pointer to the bits, which has to follow the new surface.
    EXPECT_EQ(doc.m_pOutBits, doc.m_hOutDC->Bits());
    ReleaseOutputSurface(doc);
    EXPECT_FALSE(doc.m_hOutDC);
    EXPECT_FALSE(doc.m_pOutBits);
}

TEST(OutputRender, OutputHeaderKeepsThePictureFields) {
    MemoryDoc doc;
    ASSERT_TRUE(doc.Open({Picture::Make(4, 4, 24, Colour)}));
    // Nothing is rendered here: preparing alone must fill in the header.
    ASSERT_TRUE(PrepareOutputSurface(doc, OutputRect::OfSize(0, 0)));
    const BitmapInfoHeader& h = doc.m_pOutHeader->bmiHeader;
    EXPECT_EQ(h.biWidth, 1) << "a size of 0 is raised to 1";
    EXPECT_EQ(h.biHeight, 1);
    EXPECT_EQ(h.biBitCount, 8);
    // Taken over from the picture, where Picture::Make sets it.
    EXPECT_EQ(h.biXPelsPerMeter, 2835);
    // One pixel still takes a whole row of 4 bytes.
    EXPECT_EQ(h.biSizeImage, 4u);
    ReleaseOutputSurface(doc);
}

TEST(Effects, SurfaceFollowsThePictureAndItsDepth) {
    // Two frames of the same size, 8 and 24 bits: the kept surface of the first cannot hold the second.
    MemoryDoc doc;
    ASSERT_TRUE(doc.Open({Picture::Make(
                              16, 8, 8, [](int x, int) { return uint32_t(x); },
                              [](int i) {
                                  return RgbQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
                              }),
                          Picture::Make(16, 8, 24, Colour)}));
    doc.m_dwFlags |= FDF_GLASS | FDF_INVERT;
    // The corners are inclusive, so 0 to 31 and 0 to 15 mean 32 x 16, the picture at 200 %.
    ASSERT_TRUE(doc.RenderEffects(0, 0, 31, 15));
    EXPECT_EQ(doc.m_hFxDC->BitCount(), 8);
    // At 8 bits the inversion shows in the colour table: grey 3 becomes 252.
    EXPECT_EQ(doc.m_hFxDC->Colors()[3], (RgbQuad{252, 252, 252, 0}));
    doc.m_nCurFrame = 1;
    // Changing the frame number alone does not bring in the picture; LoadFrame copies its header
    // and bits into the document.
    ASSERT_TRUE(doc.LoadFrame());
    // The size is again 32 x 16, only moved by 10, so nothing but the depth tells that the surface
    // must be replaced.
    ASSERT_TRUE(doc.RenderEffects(10, 10, 41, 25));
    ASSERT_EQ(doc.m_hFxDC->BitCount(), 24);
    EXPECT_EQ(doc.m_pFxHeader->bmiHeader.biWidth, 32);
    // At 200 % a tile covers 4 x 4 pixels of the picture: output (0, 0) shows picture (3, 3), inverted.
    const ColorRef c = GetPixel(*doc.m_hFxDC, 0, 0);
    // Subtracting from 0xFFFFFF inverts all three channels at once, as no byte can borrow from the
    // next: 0x784B3F becomes 0x87B4C0.
    EXPECT_EQ((uint32_t(RedOf(c)) << 16) | (uint32_t(GreenOf(c)) << 8) | BlueOf(c), 0xFFFFFFu - Colour(3, 3));
}

TEST(FullColorOutput, WritesThePictureOrTheDrawnEffects) {
    TempDir dir;
    MemoryDoc doc;
    ASSERT_TRUE(doc.Open({Picture::Make(9, 5, 24, Colour)}));
    const OutputRect rect = OutputRect::OfSize(18, 10);
    ASSERT_TRUE(RenderFullColorOutput(doc, rect, dir.File("plain.bmp")));
    doc.m_dwFlags |= FDF_INVERT;
    // With an effect switched on, the file is written from the effects surface, so
    // RefreshEffectsSurface has to run first. Until then the call fails and must leave no file
    // behind.
    EXPECT_FALSE(RenderFullColorOutput(doc, rect, dir.File("undrawn.bmp"))) << "nothing drawn yet";
    EXPECT_FALSE(std::filesystem::exists(dir.File("undrawn.bmp")));
    ASSERT_TRUE(RefreshEffectsSurface(doc, rect));
    ASSERT_TRUE(RenderFullColorOutput(doc, rect, dir.File("inverted.bmp")));

    const auto plain = ReadFileBytes(dir.File("plain.bmp"));
    const auto inverted = ReadFileBytes(dir.File("inverted.bmp"));
    // The headers take 14 + 40 bytes, and a row of 18 * 3 = 54 bytes is padded to 56.
    ASSERT_EQ(plain.size(), 54u + 56 * 10);
    ASSERT_EQ(inverted.size(), plain.size());
    // Byte 28 is the low byte of the bit count: 14 bytes of file header, then 14 into the info
    // header.
    EXPECT_EQ(plain[28], 24);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 18; ++x) {
            // The file holds the bottom row first and each pixel as blue, green, red, so output
            // row 0 is the last one in the file.
            const size_t at = 54 + size_t(9 - y) * 56 + size_t(x) * 3;
            const uint32_t c = uint32_t(plain[at + 2]) << 16 | uint32_t(plain[at + 1]) << 8 | plain[at];
            EXPECT_EQ(c, Colour(x / 2, y / 2)) << x << "," << y;
            for (int b = 0; b < 3; ++b)
                EXPECT_EQ(inverted[at + size_t(b)], 255 - plain[at + size_t(b)]);
        }
    // Starts at the two padding bytes after the first row's 54 and steps a whole row at a time.
    // Inverting the padding with the pixels would give 255 here.
    for (size_t at = 54 + 54; at < plain.size(); at += 56)
        EXPECT_EQ(inverted[at] | inverted[at + 1], 0) << "row padding stays zero";
}

TEST(PaletteBmpOutput, WritesIndicesWithTheWrittenPalette) {
    TempDir dir;
    MemoryDoc doc;
    ASSERT_TRUE(doc.Open({Picture::Make(100, 100, 24, Colour)}));
    // Adding 255 pushes any green value to the limit, so the written palette can be checked
    // without knowing the entries.
    doc.m_save.nAdjustGreen = 255;
    // Prepares, renders and releases by itself, so no surface has to exist before the call.
    ASSERT_TRUE(WritePaletteBmpOutput(doc, OutputRect::OfSize(100, 100), dir.File("p.bmp")));
    EXPECT_FALSE(doc.m_hOutDC) << "released after writing";
    const auto b = ReadFileBytes(dir.File("p.bmp"));
    // 54 bytes of headers, 256 * 4 of palette and 100 * 100 indices; rows of 100 need no padding.
    // The pixels therefore start at 54 + 1024 = 1078.
    ASSERT_EQ(b.size(), 11078u);
    EXPECT_EQ(b[10] | b[11] << 8, 1078);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(b[54 + size_t(i) * 4 + 1], 255) << "green adjusted to 255 in entry " << i;
}

TEST(GifDocumentOutput, FramesAreScaledAndPlacedFromTheLogicalScreen) {
    // A 10 x 10 frame at (5, 5) on a 20 x 20 screen, written at 200 %.
    TempDir dir;
    std::vector<RgbQuad> colors(256);
    for (int i = 0; i < 256; ++i)
        colors[size_t(i)] = RgbQuad{uint8_t(i), uint8_t(i), uint8_t(255 - i), 0};
    testing_support::GiflibFrameToWrite frame;
    frame.left = frame.top = 5;
    frame.width = frame.height = 10;
    for (int i = 0; i < 100; ++i)
        frame.pixels.push_back(uint8_t(i));
    ASSERT_TRUE(testing_support::WriteWithGiflib(dir.File("in.gif"), 20, 20, colors, {frame}));
    AppCounters counters;
    testing_support::RecordingPrompt prompt;
    // Holds the counters and the prompt and is handed to the document, so all three are declared
    // before it and outlive it.
    DocumentEnvironment environment{counters, prompt};
    CGifDoc doc(environment);
    ASSERT_TRUE(doc.OnOpenDocument(dir.File("in.gif")));
    // The rectangle stands for the whole 20 x 20 screen, and the frame gets its share: left 5 * 40
    // / 20 = 10, width 10 * 40 / 20 = 20.
    const OutputPlacement p = OutputPlacementOf(doc, OutputRect::OfSize(40, 40));
    EXPECT_EQ(p.left, 10);
    EXPECT_EQ(p.top, 10);
    EXPECT_EQ(p.width, 20);
    EXPECT_EQ(p.height, 20);
    // Fractions are dropped: left 5 * 29 / 20 = 7.25 gives 7, width 14.5 gives 14, top 0.75 gives
    // 0 and height 1.5 gives 1.
    const OutputPlacement odd = OutputPlacementOf(doc, OutputRect::OfSize(29, 3));
    EXPECT_EQ(odd.left, 7);
    EXPECT_EQ(odd.width, 14);
    EXPECT_EQ(odd.top, 0);
    EXPECT_EQ(odd.height, 1);
    ASSERT_TRUE(PrepareOutputSurface(doc, OutputRect::OfSize(40, 40)));
    ASSERT_TRUE(RenderOutputFrame(doc, OutputRect::OfSize(40, 40)));
    // The surface has the size of the placed frame, not the 40 of the whole screen.
    EXPECT_EQ(doc.m_pOutHeader->bmiHeader.biWidth, 20);
    ReleaseOutputSurface(doc);
    doc.OnCloseDocument();
}

} // namespace
