/*
 * Writes small BMP files to a temporary directory, opens them with CBmpDoc and checks what the
 * document then holds: palette, header, pixels, settings and the counters of its environment.
 * MakeBmp turns a BmpFields and two callbacks into bytes, and Fixture stores them and supplies the
 * environment that the document under test is built from. Damaged files are made by cutting,
 * patching or re-describing the default picture and share one parameterised test. The tests call
 * OnCloseDocument even after a failed open, because the open count must come out right on that
 * path too.
 */
#include "documents/BmpDoc.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using testing_support::Bytes;
using testing_support::RecordingPrompt;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

// The defaults describe a 5 x 3 picture of 8 bits with a full colour table. Nothing ties
// tableEntries to bitCount, so a test that changes the depth sets both when the layout matters.
struct BmpFields {
    int32_t width = 5;
    int32_t height = 3;
    uint16_t bitCount = 8;
    uint32_t infoSize = 40;
    uint32_t compression = 0;
    uint32_t sizeImage = 0;
    int tableEntries = 256;
    size_t gap = 0; // bytes between the colour table and the pixels
};

// Rows are rounded up to a multiple of four bytes: 5 pixels of 8 bits give (40 + 31) / 32 = 2
// words, so 8 bytes, and 3 pixels of 24 bits give 12.
size_t RowBytesOf(const BmpFields& f) {
    return size_t((f.bitCount * f.width + 31) / 32 * 4);
}

// file header (14) | info header (40) | colour table | gap | pixel rows, bottom-up
std::vector<uint8_t> MakeBmp(const BmpFields& f, const std::function<uint8_t(size_t)>& pixelByte,
                             const std::function<RgbQuad(int)>& entry) {
    const size_t imageBytes = RowBytesOf(f) * size_t(f.height < 0 ? -f.height : f.height);
    // With the defaults the pixels start at 14 + 40 + 1024 = 1078, and a gap of 6 moves them to
    // 1084.
    const uint32_t offBits = uint32_t(14 + 40 + 4 * f.tableEntries + f.gap);
    Bytes b;
    b.u8('B').u8('M').u32(uint32_t(offBits + imageBytes)).u16(0).u16(0).u32(offBits);
    // infoSize is only written into the field; the header itself stays 40 bytes long, so a test
    // can state a wrong size without shifting what follows.
    b.u32(f.infoSize).u32(uint32_t(f.width)).u32(uint32_t(f.height)).u16(1).u16(f.bitCount);
    b.u32(f.compression).u32(f.sizeImage).u32(2835).u32(2835).u32(0).u32(0);
    for (int i = 0; i < f.tableEntries; ++i) {
        const RgbQuad q = entry(i);
        b.u8(q.rgbBlue).u8(q.rgbGreen).u8(q.rgbRed).u8(q.rgbReserved);
    }
    // The filler differs from Pattern(0), which is 7, so pixels read from right behind the table
    // would fail the comparison.
    b.fill(f.gap, 0xEE);
    for (size_t i = 0; i < imageBytes; ++i)
        b.u8(pixelByte(i));
    return b.data;
}

// The first member equals the index, so no two of the 256 entries are alike: Ramp(3) is {3, 252,
// 21, 0}.
RgbQuad Ramp(int i) {
    return RgbQuad{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 0};
}
// The step is odd, so 256 consecutive bytes all differ and a shifted read shows: byte 8 is 255,
// byte 9 wraps to 30.
uint8_t Pattern(size_t i) {
    return uint8_t(i * 31 + 7);
}

struct Fixture {
    TempDir dir;
    AppCounters counters;
    RecordingPrompt prompt;
    // Built from the two members above, which must stay declared before it because members are
    // initialised in declaration order.
    DocumentEnvironment env{counters, prompt};

    std::string Write(const std::vector<uint8_t>& bytes, const std::string& name = "p.bmp") {
        const std::string path = dir.File(name);
        WriteFileBytes(path, bytes);
        return path;
    }
};

TEST(BmpDoc, EightBitPictureOpensWithItsOwnColoursAndPixels) {
    Fixture fx;
    BmpFields f;
    f.gap = 6; // pixels are found through bfOffBits, not right behind the table
    const std::string path = fx.Write(MakeBmp(f, Pattern, Ramp));
    CBmpDoc doc(fx.env);
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_EQ(doc.m_nFrameCount, 1);
    EXPECT_EQ(doc.m_nCurFrame, 0);
    EXPECT_EQ(fx.counters.m_nOpenDocs, 1);
    EXPECT_TRUE(fx.prompt.messages.empty());
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(doc.m_outputPalette[i], Ramp(i)) << i;
        ASSERT_EQ(doc.m_pOutHeader->bmiColors[i], Ramp(i)) << i;
    }
    {
        LockedFrame frame(doc.m_image);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame.Info()->bmiHeader.biWidth, 5);
        EXPECT_EQ(frame.Info()->bmiHeader.biHeight, 3);
        // The file's own size field is 0 here, so 24 has to come from the row length and the
        // height.
        EXPECT_EQ(frame.Info()->bmiHeader.biSizeImage, 8u * 3u);
        // The 24 bytes include three padding bytes per row, and they are expected in file order,
        // bottom row first.
        for (size_t i = 0; i < 24; ++i)
            ASSERT_EQ(frame.Bits()[i], Pattern(i)) << i;
    }
    doc.OnCloseDocument();
    EXPECT_EQ(fx.counters.m_nOpenDocs, 0);
}

TEST(BmpDoc, DeepPictureStartsWithTheStandardPalette) {
    Fixture fx;
    BmpFields f;
    f.bitCount = 24;
    f.tableEntries = 0;
    const std::string path = fx.Write(MakeBmp(f, Pattern, Ramp));
    CBmpDoc doc(fx.env);
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_EQ(doc.m_outputPalette[0], (RgbQuad{0, 0, 0, 0}));
    // The expected entries fit an index split into 2, 3 and 3 bits: 255 gives 3 * 64 = 192 and
    // twice 7 * 32 = 224, while 9 (binary 00 001 001) gives 0, 32, 32.
    EXPECT_EQ(doc.m_outputPalette[255], (RgbQuad{192, 224, 224, 0}));
    EXPECT_EQ(doc.m_outputPalette[9], (RgbQuad{0, 32, 32, 0}));
    EXPECT_EQ(doc.m_pOutHeader->bmiColors[255], doc.m_outputPalette[255]);
}

TEST(BmpDoc, ShortColourTableIsFollowedByTheBytesBehindIt) {
    Fixture fx;
    BmpFields f;
    f.bitCount = 4;
    f.width = 600; // 300 bytes a row: the pixels reach past the 960 bytes behind the table
    f.height = 4;
    f.tableEntries = 16;
    const std::vector<uint8_t> bytes = MakeBmp(f, Pattern, Ramp);
    const std::string path = fx.Write(bytes);
    CBmpDoc doc(fx.env);
    ASSERT_TRUE(doc.OnOpenDocument(path));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(doc.m_outputPalette[i], Ramp(i));
    // The 240 entries after the 16 real ones take 960 bytes, which here are the first pixel bytes,
    // as there is no gap.
    EXPECT_EQ(std::memcmp(&doc.m_outputPalette[16], bytes.data() + 14 + 40 + 64, 960), 0);
}

TEST(BmpDoc, FileSizeImageIsIgnoredAndThereIsOnlyOneFrame) {
    Fixture fx;
    BmpFields f;
    f.bitCount = 24;
    f.width = 3;
    f.height = 2;
    f.tableEntries = 0;
    f.sizeImage = 999999;
    const std::string path = fx.Write(MakeBmp(f, Pattern, Ramp));
    CBmpDoc doc(fx.env);
    ASSERT_TRUE(doc.OnOpenDocument(path));
    {
        LockedFrame frame(doc.m_image);
        EXPECT_EQ(frame.Info()->bmiHeader.biSizeImage, 12u * 2u);
    }
    // Index 1 is already past the end. Going back to 0 must work, so a refused load may not spoil
    // the document.
    doc.m_nCurFrame = 1;
    EXPECT_FALSE(doc.LoadFrame());
    doc.m_nCurFrame = 0;
    EXPECT_TRUE(doc.LoadFrame());
}

TEST(BmpDoc, FreshDocumentHasTheDefaultSettingsAndItsOwnState) {
    Fixture fx;
    BmpFields f;
    const std::string path = fx.Write(MakeBmp(f, Pattern, Ramp));
    CBmpDoc a(fx.env), b(fx.env);
    ASSERT_TRUE(a.OnOpenDocument(path));
    ASSERT_TRUE(b.OnOpenDocument(path));
    EXPECT_EQ(fx.counters.m_nOpenDocs, 2);
    EXPECT_EQ(a.m_dwFlags, FDF_PAL_STANDARD);
    EXPECT_EQ(a.m_save.nFrameSelect, SAVE_CURRENT);
    EXPECT_EQ(a.m_save.nInterval, 100);
    EXPECT_EQ(a.m_nPlayInterval, 100);
    EXPECT_EQ(a.m_save.bNoLoop, 0);
    EXPECT_EQ(a.m_save.nGifFlags, 0);
    // The OR is 0 only if all three adjustments are 0.
    EXPECT_EQ(a.m_save.nAdjustRed | a.m_save.nAdjustGreen | a.m_save.nAdjustBlue, 0);
    EXPECT_EQ(a.m_nGlassTile, 8);
    a.m_dwFlags |= FDF_GLASS;
    a.m_save.nInterval = 500;
    // Flipping every bit changes the value whatever it was, so a palette shared with b could not
    // go unnoticed.
    a.m_outputPalette[3].rgbRed ^= 0xFF;
    EXPECT_EQ(b.m_dwFlags, FDF_PAL_STANDARD);
    EXPECT_EQ(b.m_save.nInterval, 100);
    EXPECT_EQ(b.m_outputPalette[3], Ramp(3));
    a.SetPaletteMode(FDF_PAL_MONO);
    EXPECT_EQ(a.m_dwFlags, FDF_PAL_MONO | FDF_GLASS) << "setting a mode keeps the effect bits";
    a.OnCloseDocument();
    b.OnCloseDocument();
    EXPECT_EQ(fx.counters.m_nOpenDocs, 0);
}

TEST(BmpDoc, ContinuousPlaybackStateMovesOnOpenAndClose) {
    Fixture fx;
    BmpFields f;
    const std::string good = fx.Write(MakeBmp(f, Pattern, Ramp));
    const std::string bad = fx.Write({'B', 'M', 0}, "bad.bmp");

    fx.counters.m_nAutoPlayState = AUTOPLAY_OPEN_NEXT;
    CBmpDoc doc(fx.env);
    ASSERT_TRUE(doc.OnOpenDocument(good));
    EXPECT_EQ(fx.counters.m_nAutoPlayState, AUTOPLAY_OPENED);
    fx.counters.m_pAutoPlayDoc = &doc;
    doc.OnCloseDocument();
    EXPECT_EQ(fx.counters.m_nAutoPlayState, AUTOPLAY_DONE);
    EXPECT_EQ(fx.counters.m_pAutoPlayDoc, nullptr);

    // A failed open is closed by its opener: the playback goes on, the count stays.
    fx.counters.m_nAutoPlayState = AUTOPLAY_OPEN_NEXT;
    CBmpDoc failed(fx.env);
    EXPECT_FALSE(failed.OnOpenDocument(bad));
    // The failed open was never counted, so closing must not count down, or the total would be -1.
    failed.OnCloseDocument();
    EXPECT_EQ(fx.counters.m_nAutoPlayState, AUTOPLAY_DONE);
    EXPECT_EQ(fx.counters.m_nOpenDocs, 0);
}

struct BrokenCase {
    // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    std::function<std::vector<uint8_t>()> make;
};

std::vector<uint8_t> Valid() {
    return MakeBmp(BmpFields{}, Pattern, Ramp);
}
// Meant for n up to the 1102 bytes of Valid(); a larger n would append zeros instead of cutting.
std::vector<uint8_t> Cut(size_t n) {
    auto v = Valid();
    v.resize(n);
    return v;
}
std::vector<uint8_t> With(void (*change)(BmpFields&)) {
    BmpFields f;
    change(f);
    return MakeBmp(f, Pattern, Ramp);
}
// Overwrites four bytes in place, so a huge width or height can be stated without MakeBmp building
// that many pixels. The offset must leave four bytes before the end.
std::vector<uint8_t> Patched(size_t offset, uint32_t value) {
    auto v = Valid();
    std::memcpy(v.data() + offset, &value, 4);
    return v;
}

class BrokenBmp : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenBmp, FailsToOpenSilentlyAndUncounted) {
    Fixture fx;
    const std::string path = fx.Write(GetParam().make());
    CBmpDoc doc(fx.env);
    EXPECT_FALSE(doc.OnOpenDocument(path));
    doc.OnCloseDocument();
    EXPECT_EQ(fx.counters.m_nOpenDocs, 0);
    EXPECT_TRUE(fx.prompt.messages.empty());
    EXPECT_EQ(doc.m_image.hHeader, nullptr);
    EXPECT_EQ(doc.m_image.hBits, nullptr);
}

// Offsets 10, 18 and 22 are the pixel offset, width and height fields. A height of 0x40000000 with
// 8-byte rows needs 2^33 bytes, which a 32-bit size would wrap to 0.
INSTANTIATE_TEST_SUITE_P(
    Files, BrokenBmp,
    ::testing::Values(
        BrokenCase{"empty", [] { return std::vector<uint8_t>{}; }},
        BrokenCase{"inside_file_header", [] { return Cut(9); }},
        BrokenCase{"inside_info_header", [] { return Cut(14 + 20); }},
        BrokenCase{"inside_colour_table", [] { return Cut(14 + 40 + 100); }},
        BrokenCase{"one_pixel_byte_short", [] { return Cut(Valid().size() - 1); }},
        BrokenCase{"no_signature",
                   [] {
                       auto v = Valid();
                       v[0] = 'X';
                       return v;
                   }},
        BrokenCase{"two_bits", [] { return With([](BmpFields& f) { f.bitCount = 2; }); }},
        BrokenCase{"embedded_jpeg", [] { return With([](BmpFields& f) { f.compression = 4; }); }},
        BrokenCase{"info_header_of_unknown_size", [] { return With([](BmpFields& f) { f.infoSize = 41; }); }},
        BrokenCase{"zero_width", [] { return With([](BmpFields& f) { f.width = 0; }); }},
        BrokenCase{"absurd_width", [] { return Patched(18, 0x7FFFFFFF); }},
        BrokenCase{"absurd_height", [] { return Patched(22, 0x40000000); }},
        BrokenCase{"pixels_offset_past_end", [] { return Patched(10, 0xFFFFFF00); }}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(BmpDoc, MissingFileFailsToOpen) {
    Fixture fx;
    CBmpDoc doc(fx.env);
    EXPECT_FALSE(doc.OnOpenDocument(fx.dir.File("nothing.bmp")));
    // A directory exists but is no file to read, so it has to fail like the missing one.
    EXPECT_FALSE(doc.OnOpenDocument(fx.dir.Path().string()));
    doc.OnCloseDocument();
    EXPECT_EQ(fx.counters.m_nOpenDocs, 0);
}

} // namespace
