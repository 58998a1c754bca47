// BMP files in the layouts other programs write (longer and core info headers, top-down rows, bit
// fields, run-length pictures) decode to the pixels ImageMagick reads from them; hostile forms of
// them fail to open.

#include "documents/BmpDoc.h"

#include "TestSupport.h"
#include "noisy_gradient_suite.h"

#include <gtest/gtest.h>

#include <functional>

using testing_support::Bytes;
using testing_support::Quote;
using testing_support::RecordingPrompt;
using testing_support::RunCommand;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

// An odd width gives padded rows at most depths: 13 pixels take 16 bytes at 8 bits, 8 at 4 bits,
// 28 at 16 bits and 40 at 24 bits. The row sizes written out in the cases below rest on it.
constexpr int kWidth = 13;
constexpr int kHeight = 7;

// Headers of the file: info header size, depth, compression, stated colours and data size; the
// masks (behind a 40-byte header, else in it), the colour table and the pixel data follow.
struct Handmade {
    // 12 selects the core header, with 16-bit sizes and three-byte colours; 40 puts the masks
    // behind the header; longer ones hold them inside.
    uint32_t infoSize = 40;
    int32_t width = kWidth;
    // Negative for rows stored from the top down. DeepRows does not look at it and makes kHeight
    // rows either way.
    int32_t height = kHeight;
    uint16_t bitCount = 8;
    uint32_t compression = 0;
    // Only stated in the header; the number of entries really written is tableEntries, so a case
    // can make the two disagree.
    uint32_t colorsUsed = 0;
    std::vector<uint32_t> masks;
    int tableEntries = 0;
    std::vector<uint8_t> data;
    bool statesDataSize = true;
};

// Declared ahead because Build fills colour tables with it, while FromBottomRows uses the same
// colours for the expected pixels.
RgbQuad TableEntry(int i);

// Lays the parts out in file order and checks nothing, so a description that contradicts itself
// comes out as bytes just as stated. The hostile cases depend on that.
std::vector<uint8_t> Build(const Handmade& h) {
    const bool core = h.infoSize == 12;
    const size_t maskBytes = h.infoSize == 40 ? 4 * h.masks.size() : 0;
    // Where the pixel data begins. A 40-byte header with three masks gives 14 + 40 + 12 = 66; a
    // core header with 16 colours gives 14 + 12 + 48 = 74.
    const uint32_t offset = uint32_t(14 + h.infoSize + maskBytes + (core ? 3 : 4) * h.tableEntries);
    Bytes b;
    b.u8('B').u8('M').u32(uint32_t(offset + h.data.size())).u16(0).u16(0).u32(offset);
    const size_t start = b.data.size();
    b.u32(h.infoSize);
    if (core) {
        b.u16(unsigned(h.width)).u16(unsigned(h.height)).u16(1).u16(h.bitCount);
    } else {
        b.u32(uint32_t(h.width)).u32(uint32_t(h.height)).u16(1).u16(h.bitCount).u32(h.compression);
        b.u32(h.statesDataSize ? uint32_t(h.data.size()) : 0).u32(2835).u32(2835).u32(h.colorsUsed).u32(0);
        if (h.infoSize == 40) {
            for (uint32_t m : h.masks)
                b.u32(m);
        } else {
            // The first 40 bytes are written by now. A 52-byte header has room for three masks and
            // stops there; longer ones take four, with zero for a mask the case does not give.
            for (size_t i = 0; i < 4 && b.data.size() - start < h.infoSize; ++i)
                b.u32(i < h.masks.size() ? h.masks[i] : 0);
            if (h.infoSize >= 108)
                b.u32(0x73524742); // 'sRGB'
            // Pads to the stated header size: a 64-byte header gets 8 zeros after its masks, a
            // 108-byte one 48 after the colour space.
            b.fill(h.infoSize - (b.data.size() - start), 0);
        }
    }
    // Table entries are stored blue, green, red, with a fourth zero byte except behind a core
    // header.
    for (int i = 0; i < h.tableEntries; ++i) {
        const RgbQuad q = TableEntry(i);
        b.u8(q.rgbBlue).u8(q.rgbGreen).u8(q.rgbRed);
        if (!core)
            b.u8(0);
    }
    return b.raw(h.data).data;
}

// Rows of 16 or 32-bit pixels from a counter (deeper ones repeat the 32-bit value).
std::vector<uint8_t> DeepRows(int bytesPerPixel, uint32_t step) {
    std::vector<uint8_t> rows;
    // Rows are rounded up to a multiple of four bytes, 26 to 28 at two bytes a pixel. With zero
    // bytes a pixel the row is empty, so the division below is never reached.
    const size_t rowBytes = size_t((bytesPerPixel * kWidth + 3) / 4 * 4);
    for (int y = 0; y < kHeight; ++y) {
        for (size_t i = 0; i < rowBytes; ++i) {
            // The byte comes from the pixel's counter value, chosen by its place in the row modulo
            // 4. With two bytes a pixel and step 0x1357, pixel 1 has v = 0x012358BE and takes
            // bytes 2 and 3, so it is stored as 0x0123. Padding bytes stay 0.
            const uint32_t v = uint32_t(y * kWidth + int(i) / bytesPerPixel) * step + 0x01234567u;
            rows.push_back(size_t(i) < size_t(bytesPerPixel * kWidth) ? uint8_t(v >> (8 * (i % 4))) : 0);
        }
    }
    return rows;
}

// RLE8: runs, a literal of odd length, a delta over two rows, a line end in the middle of a row,
// then the end of the picture on the fifth row (its rest and the top rows stay at index 0).
std::vector<uint8_t> Rle8Data() {
    // Row 0 is the bottom one. The delta starts at column 2 of row 2 and lands on column 7 of row
    // 4; the line end after it leads to row 5, where the last run is drawn. The byHand rows of
    // rle8_deltas_early_end must change together with this data.
    return {3,  5,  0, 3, 9, 10, 11, 0, 4, 1, 0, 0, // 3 x 5, literal 9 10 11 (padded), 4 x 1, line end
            13, 7,  0, 0,                           // a whole row of 7, line end
            2,  4,  0, 2, 5, 2,  1,  3, 0, 0,       // 2 x 4, delta 5 right 2 up, 1 x 3, line end
            6,  12, 0, 1};                          // 6 x 12, end of picture
}

// RLE4: runs of two alternating indices, an odd literal, a delta, and data that ends without the
// end-of-picture code.
std::vector<uint8_t> Rle4Data() {
    // The five literal indices fill two and a half bytes; the low half of 0x70 is unused, and a
    // zero byte follows to make the byte count even. The delta goes from column 0 of row 2 to
    // column 4 of row 3, so row 2 stays empty.
    return {5,  0x12, 0, 5, 0x34, 0x56, 0x70, 0, 0, 0, // 5 of 1 2 1 2 1, literal 3 4 5 6 7, line end
            13, 0xEF, 0, 0,                            // a row of 14 15 ..., line end
            0,  2,    4, 1, 3,    0xA0, 0,    0,       // delta 4 right 1 up, 3 of 10 0 10, line end
            2,  0x99};                                 // 2 of 9: the data ends there
}

// One file and where its expected pixels come from: byHand if set, else ImageMagick's reading of
// the oracle file if there is one, else its reading of the file itself.
struct LayoutCase {
    const char* name;
    std::string command;                        // ImageMagick writes OUT from IN; or empty:
    std::function<std::vector<uint8_t>()> make; // the file made by hand
    // The same pixels in a layout ImageMagick reads, when it does not read this one.
    std::function<std::vector<uint8_t>()> oracle;
    // ImageMagick widens 4 bits as v << 4, the program by repeating the bits (v * 17); it truncates
    // channels wider than 8 bits, the program rounds them (one step apart at most).
    bool fourBitChannels = false;
    bool wideChannels = false;
    // Where ImageMagick reads neither: the RGB pixels from the top row down, worked out by hand.
    std::function<std::string()> byHand = {};
};

// The products wrap at 256, but 17 is odd, so all 256 indices have different red values and a
// wrong index always shows. Index 0 is (0, 255, 40), not black, so pixels skipped by run-length
// data can be told from ones left at zero colour.
RgbQuad TableEntry(int i) {
    return RgbQuad{uint8_t(i * 17), uint8_t(255 - i * 9), uint8_t(i * 5 + 40), 0};
}

// Indices from the bottom row up, as run-length data draws them, turned into RGB from the top.
std::string FromBottomRows(const std::vector<std::vector<uint8_t>>& rows) {
    std::string rgb;
    // rows[0] is the bottom row, so the last one is written first. Rows that are missing or too
    // short are filled with index 0: for five given rows, the top two of the picture are index 0
    // throughout.
    for (int y = kHeight - 1; y >= 0; --y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t index = size_t(y) < rows.size() && size_t(x) < rows[size_t(y)].size()
                                      ? rows[size_t(y)][size_t(x)]
                                      : 0;
            const RgbQuad q = TableEntry(index);
            rgb += char(q.rgbRed);
            rgb += char(q.rgbGreen);
            rgb += char(q.rgbBlue);
        }
    }
    return rgb;
}

std::string DecodedByImageMagick(const std::string& path) {
    const auto r = RunCommand("convert " + Quote(path) + " -alpha off -depth 8 rgb:-");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

using BmpLayouts = NoisyGradientSuite<LayoutCase>;

// Makes the file, finds the expected RGB bytes, opens the file through CBmpDoc and compares each
// pixel. The document must also open it without a message and mark its layout as not plain.
TEST_P(BmpLayouts, DecodesToThePixelsImageMagickReads) {
    const LayoutCase& c = GetParam();
    const std::string in = dir->File(std::string(c.name) + ".bmp");
    if (!c.command.empty()) {
        std::string command = c.command;
        command.replace(command.find("IN"), 2, Quote(source));
        command.replace(command.find("OUT"), 3, Quote(in));
        const auto made = RunCommand(command);
        ASSERT_EQ(made.exitCode, 0) << made.err;
    } else {
        WriteFileBytes(in, c.make());
    }
    std::string oraclePath = in;
    // The oracle holds the same pixels in a layout ImageMagick can read; the document under test
    // never sees it.
    if (c.oracle) {
        oraclePath = dir->File(std::string(c.name) + "_oracle.bmp");
        WriteFileBytes(oraclePath, c.oracle());
    }
    const std::string expected = c.byHand ? c.byHand() : DecodedByImageMagick(oraclePath);

    AppCounters counters;
    RecordingPrompt prompt;
    DocumentEnvironment env{counters, prompt};
    CBmpDoc doc(env);
    ASSERT_TRUE(doc.OnOpenDocument(in));
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_FALSE(doc.m_layout.plain);
    LockedFrame picture(doc.m_image);
    ASSERT_TRUE(picture);
    // The size is taken from the opened picture, as the gradient files and the handmade ones
    // differ in size. A height left negative for a top-down file would fail the length check
    // below.
    const int width = picture.Info()->bmiHeader.biWidth;
    const int height = picture.Info()->bmiHeader.biHeight;
    ASSERT_EQ(expected.size(), size_t(width * height * 3));
    int mismatches = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const ColorRef got = GetPixel(picture.Source(), x, y);
            const size_t i = size_t(y * width + x) * 3;
            uint8_t want[3] = {uint8_t(expected[i]), uint8_t(expected[i + 1]), uint8_t(expected[i + 2])};
            // Turns ImageMagick's v << 4 into the repeated bits: 0xA0 becomes 0xA0 | 0x0A = 0xAA,
            // which is 10 * 17.
            if (c.fourBitChannels) {
                for (uint8_t& v : want)
                    v = uint8_t(v | (v >> 4));
            }
            // For example the 10-bit value 3 truncates to 0, but rounds to 1 (3 * 255 / 1023 =
            // 0.75).
            const int tolerance = c.wideChannels ? 1 : 0;
            if (std::abs(RedOf(got) - want[0]) > tolerance || std::abs(GreenOf(got) - want[1]) > tolerance ||
                std::abs(BlueOf(got) - want[2]) > tolerance)
                ++mismatches;
        }
    }
    EXPECT_EQ(mismatches, 0) << c.name;
}

// Masks may be empty, for plain pixels. The data is sized by whole bytes a pixel, so a depth below
// 8 gives no pixel data at all.
Handmade Masked(uint32_t infoSize, uint16_t bitCount, uint32_t compression, std::vector<uint32_t> masks,
                uint32_t step) {
    Handmade h;
    h.infoSize = infoSize;
    h.bitCount = bitCount;
    h.compression = compression;
    h.masks = std::move(masks);
    h.data = DeepRows(bitCount / 8, step);
    return h;
}

// The table has 16 colours at 8 bits too, while the header states 0 colours used. Only the data
// offset, 14 + 40 + 64 = 118, shows that the table is shorter than 256 entries.
Handmade Rle(uint32_t compression) {
    Handmade h;
    h.bitCount = compression == 1 ? 8 : 4;
    h.compression = compression;
    h.tableEntries = compression == 1 ? 16 : 16;
    h.data = compression == 1 ? Rle8Data() : Rle4Data();
    return h;
}

// The prefix picks the header ImageMagick writes: BMP2 the 12-byte core header, BMP3 the 40-byte
// one, plain BMP a longer one. Names serve as file names and as GoogleTest names, so they must be
// unique and made of letters, digits and underscores. Fields are given by position, so the two
// flags have to be spelled out before byHand.
INSTANTIATE_TEST_SUITE_P(
    Files, BmpLayouts,
    ::testing::Values(
        LayoutCase{"v5_24", "convert IN -type TrueColor BMP:OUT", {}, {}},
        LayoutCase{
            "v5_32_alpha", "convert IN -alpha set -channel A -evaluate set 60% +channel BMP:OUT", {}, {}},
        LayoutCase{"v5_8", "convert IN -colors 200 -type Palette -compress None BMP:OUT", {}, {}},
        LayoutCase{"v5_4", "convert IN -colors 16 -type Palette -compress None BMP:OUT", {}, {}},
        LayoutCase{"v4_1", "convert IN -monochrome -define bmp:format=bmp4 BMP:OUT", {}, {}},
        LayoutCase{"v4_24", "convert IN -define bmp:format=bmp4 -type TrueColor BMP:OUT", {}, {}},
        LayoutCase{"v5_rle8", "convert IN -colors 200 -type Palette BMP:OUT", {}, {}},
        LayoutCase{"bmp3_rle8", "convert IN -colors 100 -type Palette -compress RLE BMP3:OUT", {}, {}},
        LayoutCase{"os2_core_8", "convert IN -colors 200 -type Palette BMP2:OUT", {}, {}},
        LayoutCase{"os2_core_24", "convert IN -type TrueColor BMP2:OUT", {}, {}},
        LayoutCase{"v5_rgb565", "convert IN -define bmp:subtype=RGB565 BMP:OUT", {}, {}},
        LayoutCase{"v5_rgb555", "convert IN -define bmp:subtype=RGB555 BMP:OUT", {}, {}},
        LayoutCase{"v5_argb1555", "convert IN -alpha set -define bmp:subtype=ARGB1555 BMP:OUT", {}, {}},
        LayoutCase{"v5_argb4444", "convert IN -alpha set -define bmp:subtype=ARGB4444 BMP:OUT", {}, {}, true},
        LayoutCase{"top_down_v3_24",
                   "",
                   [] {
                       // DeepRows fills the rows in file order; the negative height alone makes
                       // the first of them the top row.
                       Handmade h = Masked(40, 24, 0, {}, 0x10203);
                       h.height = -kHeight;
                       return Build(h);
                   },
                   {}},
        LayoutCase{"top_down_v4_8",
                   "",
                   [] {
                       // The table is cut to 200 entries and the header says so. The indices are
                       // taken modulo 200, so none points past the table; 16 is the padded length
                       // of a 13-pixel row.
                       Handmade h;
                       h.infoSize = 108;
                       h.height = -kHeight;
                       h.tableEntries = 200;
                       h.colorsUsed = 200;
                       for (int i = 0; i < 16 * kHeight; ++i)
                           h.data.push_back(uint8_t(i * 7 % 200));
                       return Build(h);
                   },
                   {}},
        LayoutCase{"core_4_short_table",
                   "",
                   [] {
                       // 13 half-byte pixels take 7 bytes, padded to 8. All 16 possible indices
                       // are in the table, so any byte value is valid data.
                       Handmade h;
                       h.infoSize = 12;
                       h.bitCount = 4;
                       h.tableEntries = 16;
                       for (int i = 0; i < 8 * kHeight; ++i)
                           h.data.push_back(uint8_t(i * 37));
                       return Build(h);
                   },
                   {}},
        LayoutCase{"os2_64_8", "",
                   [] {
                       Handmade h;
                       h.infoSize = 64;
                       h.tableEntries = 256;
                       for (int i = 0; i < 16 * kHeight; ++i)
                           h.data.push_back(uint8_t(i * 11));
                       return Build(h);
                   },
                   [] {
                       // Table and data must stay the same as in the file above; only the header
                       // is shorter, moving the pixels from offset 1102 to 1078.
                       Handmade h;
                       h.tableEntries = 256;
                       for (int i = 0; i < 16 * kHeight; ++i)
                           h.data.push_back(uint8_t(i * 11));
                       return Build(h);
                   }},
        LayoutCase{"v3_bitfields_565",
                   "",
                   [] {
                       return Build(Masked(40, 16, 3, {0xF800, 0x07E0, 0x001F}, 0x1357));
                   },
                   {}},
        LayoutCase{"v3_bitfields_32_rgba",
                   "",
                   [] {
                       // The lowest byte of each pixel belongs to no mask and must not affect the
                       // colour.
                       return Build(Masked(40, 32, 3, {0xFF000000, 0xFF0000, 0xFF00}, 0x1020304));
                   },
                   {}},
        LayoutCase{"v3_bitfields_32_10bit",
                   "",
                   [] {
                       // Ten bits a channel, hence the wideChannels flag at the end of this case.
                       return Build(Masked(40, 32, 3, {0x3FF00000, 0xFFC00, 0x3FF}, 0x10101));
                   },
                   {},
                   false,
                   true},
        LayoutCase{"v3_alphabitfields_16", "",
                   [] {
                       // Compression 6 puts a fourth mask, for alpha, behind the 40-byte header,
                       // so the pixels start at 14 + 40 + 16 = 70. The oracle keeps the same four
                       // masks inside a 108-byte header under compression 3.
                       return Build(Masked(40, 16, 6, {0x7C00, 0x03E0, 0x001F, 0x8000}, 0x1357));
                   },
                   [] {
                       return Build(Masked(108, 16, 3, {0x7C00, 0x03E0, 0x001F, 0x8000}, 0x1357));
                   }},
        LayoutCase{"v3_alphabitfields_32", "",
                   [] {
                       return Build(Masked(40, 32, 6, {0xFF00, 0xFF0000, 0xFF000000, 0xFF}, 0x1020304));
                   },
                   [] {
                       return Build(Masked(108, 32, 3, {0xFF00, 0xFF0000, 0xFF000000, 0xFF}, 0x1020304));
                   }},
        LayoutCase{"v2_52_bitfields_565", "",
                   [] {
                       // The two files differ only in the header size field: three masks inside a
                       // 52-byte header lie at the same place as three masks behind a 40-byte one,
                       // and both put the pixels at 66.
                       return Build(Masked(52, 16, 3, {0xF800, 0x07E0, 0x001F}, 0x2468));
                   },
                   [] {
                       return Build(Masked(40, 16, 3, {0xF800, 0x07E0, 0x001F}, 0x2468));
                   }},
        LayoutCase{"v3_56_bitfields_32", "",
                   [] {
                       // 56 bytes end right after the fourth mask, so nothing is padded.
                       return Build(Masked(56, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 0x30507));
                   },
                   [] {
                       return Build(Masked(108, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 0x30507));
                   }},
        // ImageMagick refuses these two ("insufficient image data", "unexpected end-of-file").
        LayoutCase{"rle8_deltas_early_end",
                   "",
                   [] { return Build(Rle(1)); },
                   {},
                   false,
                   false,
                   [] {
                       // Rows from the bottom up, as Rle8Data draws them. Row 3 is jumped over by
                       // the delta, and row 6 is left out, so both come out as index 0.
                       return FromBottomRows({{5, 5, 5, 9, 10, 11, 1, 1, 1, 1},
                                              std::vector<uint8_t>(kWidth, 7),
                                              {4, 4},
                                              {},
                                              {0, 0, 0, 0, 0, 0, 0, 3},
                                              {12, 12, 12, 12, 12, 12}});
                   }},
        LayoutCase{"rle4_deltas_data_ends",
                   "",
                   [] { return Build(Rle(2)); },
                   {},
                   false,
                   false,
                   [] {
                       // Rows from the bottom up, as Rle4Data draws them. The data stops after two
                       // pixels of row 4, and what was not drawn must be index 0.
                       return FromBottomRows({{1, 2, 1, 2, 1, 3, 4, 5, 6, 7},
                                              {14, 15, 14, 15, 14, 15, 14, 15, 14, 15, 14, 15, 14},
                                              {},
                                              {0, 0, 0, 0, 10, 0, 10},
                                              {9, 9}});
                   }}),
    [](const auto& p) { return std::string(p.param.name); });

struct HostileCase {
    const char* name;
    std::function<std::vector<uint8_t>()> make;
};

class HostileBmpLayouts : public ::testing::TestWithParam<HostileCase> {};

// A refused file must leave no trace: no message to the user, and after OnCloseDocument no
// document counted as open.
TEST_P(HostileBmpLayouts, FailToOpenSilently) {
    TempDir dir;
    const std::string path = dir.File("hostile.bmp");
    WriteFileBytes(path, GetParam().make());
    AppCounters counters;
    RecordingPrompt prompt;
    DocumentEnvironment env{counters, prompt};
    CBmpDoc doc(env);
    EXPECT_FALSE(doc.OnOpenDocument(path));
    doc.OnCloseDocument();
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_EQ(counters.m_nOpenDocs, 0);
}

// Keeps the header and table of Rle. The stated data size follows the new data, since Build works
// it out later.
Handmade RleWith(uint32_t compression, std::vector<uint8_t> data) {
    Handmade h = Rle(compression);
    h.data = std::move(data);
    return h;
}

// Each case bends a description that Build or a helper lays out, or cuts or patches the finished
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Files, HostileBmpLayouts,
    ::testing::Values(HostileCase{"zero_red_mask",
                                  [] {
                                      return Build(Masked(40, 16, 3, {0, 0x03E0, 0x001F}, 1));
                                  }},
                      HostileCase{"overlapping_masks",
                                  [] {
                                      // Red and green share the bit 0x0400.
                                      return Build(Masked(40, 16, 3, {0x7C00, 0x07E0, 0x001F}, 1));
                                  }},
                      HostileCase{"alpha_overlapping_green",
                                  [] {
                                      // The alpha mask lies wholly inside the green one.
                                      return Build(Masked(40, 32, 6, {0xFF0000, 0xFF00, 0xFF, 0xF000}, 1));
                                  }},
                      HostileCase{"mask_with_a_gap",
                                  [] {
                                      // 0x0360 has bits 5, 6, 8 and 9 set but not bit 7, so the
                                      // channel is not one unbroken run.
                                      return Build(Masked(40, 16, 3, {0x7C00, 0x0360, 0x001F}, 1));
                                  }},
                      HostileCase{"mask_beyond_16_bits",
                                  [] {
                                      // The red bits are 18 to 22, which a 16-bit pixel does not
                                      // have.
                                      return Build(Masked(40, 16, 3, {0x7C0000, 0x03E0, 0x001F}, 1));
                                  }},
                      HostileCase{"masks_cut_off",
                                  [] {
                                      auto v = Build(Masked(40, 16, 3, {0x7C00, 0x03E0, 0x001F}, 1));
                                      // Keeps 6 of the 12 mask bytes, so the file ends in the
                                      // middle of the green mask.
                                      v.resize(14 + 40 + 6);
                                      return v;
                                  }},
                      HostileCase{"bitfields_at_24_bits",
                                  [] {
                                      return Build(Masked(40, 24, 3, {0xFF0000, 0xFF00, 0xFF}, 1));
                                  }},
                      HostileCase{"rle_run_past_the_row",
                                  [] {
                                      // A run of 20 pixels in a row of 13.
                                      return Build(RleWith(1, {20, 1, 0, 1}));
                                  }},
                      HostileCase{"rle_literal_past_the_row",
                                  [] {
                                      std::vector<uint8_t> d = {0, 18};
                                      // All 18 literal bytes are present, so the literal fails for
                                      // passing the row and not for missing data.
                                      d.resize(2 + 18, 3);
                                      return Build(RleWith(1, d));
                                  }},
                      HostileCase{"rle_delta_past_the_row",
                                  [] {
                                      return Build(RleWith(1, {0, 2, 40, 0, 1, 1, 0, 1}));
                                  }},
                      HostileCase{"rle_delta_past_the_top",
                                  [] {
                                      // Eight rows up from the bottom of a picture with seven.
                                      return Build(RleWith(1, {0, 2, 0, 8, 1, 1, 0, 1}));
                                  }},
                      HostileCase{"rle_lines_past_the_top",
                                  [] {
                                      // Seven line ends lead from row 0 to row 7, just above the
                                      // picture, where the run then tries to draw.
                                      std::vector<uint8_t> d;
                                      for (int i = 0; i < kHeight; ++i)
                                          d.insert(d.end(), {0, 0});
                                      d.insert(d.end(), {1, 1, 0, 1});
                                      return Build(RleWith(1, d));
                                  }},
                      HostileCase{"rle4_run_past_the_row",
                                  [] {
                                      return Build(RleWith(2, {17, 0x11, 0, 1}));
                                  }},
                      HostileCase{"rle_literal_cut_off",
                                  [] {
                                      // The literal announces 9 bytes and the file ends after 3.
                                      return Build(RleWith(1, {0, 9, 1, 2, 3}));
                                  }},
                      HostileCase{"rle_top_down",
                                  [] {
                                      // Run-length pictures are drawn from the bottom row up, so a
                                      // negative height does not go with them.
                                      Handmade h = Rle(1);
                                      h.height = -kHeight;
                                      return Build(h);
                                  }},
                      HostileCase{"rle_data_size_beyond_the_file",
                                  [] {
                                      auto v = Build(Rle(1));
                                      // The cut removes exactly the last run and the end code.
                                      // What is left would still be whole codes, and Rle4Data
                                      // shows that data may end without an end code, so the
                                      // refusal rests on the stated size.
                                      v.resize(v.size() - 4);
                                      return v;
                                  }},
                      HostileCase{"rle8_at_4_bits",
                                  [] {
                                      Handmade h = Rle(1);
                                      h.bitCount = 4;
                                      return Build(h);
                                  }},
                      HostileCase{"huge_rle_picture_of_tiny_data",
                                  [] {
                                      // An immediate end of picture is short but well formed; what
                                      // counts is that two bytes of data ask for 900 million
                                      // pixels.
                                      Handmade h = RleWith(1, {0, 1});
                                      h.width = h.height = 30000;
                                      return Build(h);
                                  }},
                      HostileCase{"colours_used_beyond_256",
                                  [] {
                                      Handmade h = Masked(108, 8, 0, {}, 1);
                                      h.data = std::vector<uint8_t>(16 * kHeight, 1);
                                      h.tableEntries = 256;
                                      // The table written has the full 256 entries; only the
                                      // stated number is too high.
                                      h.colorsUsed = 257;
                                      return Build(h);
                                  }},
                      HostileCase{"top_down_rows_the_file_does_not_hold",
                                  [] {
                                      Handmade h = Masked(124, 24, 0, {}, 1);
                                      h.height = -kHeight;
                                      // 279 of 280 bytes remain. The missing one is padding of the
                                      // last row, and the file must be refused even so.
                                      h.data.resize(h.data.size() - 1);
                                      return Build(h);
                                  }},
                      HostileCase{"header_longer_than_the_file",
                                  [] {
                                      auto v = Build(Masked(124, 24, 0, {}, 1));
                                      // Leaves 114 bytes, while the two headers alone need 14 +
                                      // 124 = 138.
                                      v.resize(14 + 100);
                                      return v;
                                  }},
                      HostileCase{"core_table_beyond_the_file",
                                  [] {
                                      Handmade h;
                                      h.infoSize = 12;
                                      h.tableEntries = 256;
                                      auto v = Build(h);
                                      // 256 three-byte colours need 768 bytes, and only 100 are
                                      // left behind the header.
                                      v.resize(14 + 12 + 100);
                                      return v;
                                  }},
                      HostileCase{"pixels_inside_the_header",
                                  [] {
                                      auto v = Build(Masked(124, 24, 0, {}, 1));
                                      // Bytes 10 to 13 hold the pixel data offset, lowest byte
                                      // first. 60 points into the info header, which reaches to
                                      // 138.
                                      v[10] = 60;
                                      v[11] = v[12] = v[13] = 0;
                                      return v;
                                  }},
                      HostileCase{"embedded_png", [] { return Build(Masked(124, 0, 5, {}, 1)); }},
                      HostileCase{"depth_64", [] { return Build(Masked(124, 64, 0, {}, 1)); }},
                      HostileCase{"os2_64_huffman", [] { return Build(Masked(64, 1, 3, {}, 1)); }}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
