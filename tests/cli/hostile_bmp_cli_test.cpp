/*
 * Feeds damaged, contradictory and oversized BMP files to the program and checks that each is
 * either opened or refused with a message. MakeBmp turns a BmpFields into file bytes without
 * checking that the fields agree, so a test changes only the fields it is about. Fixture writes
 * the bytes to disk and its runner starts info, frame, save as GIF and, unless told not to, save
 * as BMP, returning the results in that order. The runner itself checks exit codes, messages and
 * output files, so a test adds only what is particular to its input.
 */
#include "hostile_cli_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

using hostile::Fixture;
using hostile::Input;
using testing_support::Bytes;

namespace {

// The defaults describe a valid picture, and 7 pixels at 8 bits make a row that needs padding.
// Designated initialisers must name the fields in this order, so moving one breaks the case table
// below.
struct BmpFields {
    int32_t width = 7;
    int32_t height = 5;
    uint16_t bitCount = 8;
    uint32_t infoSize = 40;
    uint32_t compression = 0;
    uint32_t colorsUsed = 0;
    int64_t offset = -1; // -1: right behind the colour table
    int64_t rows = -1;   // pixel rows the file holds; -1: all of them
};

// file header | info header | a full colour table for 8 bits or fewer | pixel rows
std::vector<uint8_t> MakeBmp(const BmpFields& f) {
    const int entries = f.bitCount <= 8 ? 1 << f.bitCount : 0;
    // Rows are padded to 4 bytes: 7 pixels at 8 bits give (56 + 31) / 32 * 4 = 8. A negative width
    // or height counts as 0 here, so such a file holds no pixel bytes unless rows says otherwise.
    const uint64_t rowBytes = (uint64_t(f.bitCount) * uint64_t(std::max(f.width, 0)) + 31) / 32 * 4;
    const uint64_t rows = f.rows >= 0 ? uint64_t(f.rows) : uint64_t(std::max(f.height, 0));
    const uint32_t offset = f.offset >= 0 ? uint32_t(f.offset) : uint32_t(54 + 4 * entries);
    Bytes b;
    b.u8('B').u8('M').u32(uint32_t(54 + 4 * entries + rowBytes * rows)).u16(0).u16(0).u32(offset);
    // Only the claimed size changes with infoSize; the header written is 40 bytes long whatever it
    // says, so a larger claim reaches into the colour table.
    b.u32(f.infoSize).u32(uint32_t(f.width)).u32(uint32_t(f.height)).u16(1).u16(f.bitCount);
    b.u32(f.compression).u32(0).u32(2835).u32(2835).u32(f.colorsUsed).u32(0);
    for (int i = 0; i < entries; ++i)
        b.u8(uint8_t(i * 3)).u8(uint8_t(255 - i)).u8(uint8_t(i)).u8(0);
    for (uint64_t i = 0; i < rowBytes * rows; ++i)
        b.u8(uint8_t(i * 37 + 11));
    return b.data;
}

TEST(HostileBmp, CutAtManyLengths) {
    Fixture f;
    for (uint16_t bits : {uint16_t(8), uint16_t(24)}) {
        BmpFields fields;
        fields.bitCount = bits;
        const std::vector<uint8_t> bmp = MakeBmp(fields);
        const size_t pixels = bits == 8 ? 54 + 1024 : 54;
        // At 24 bits there is no table, so pixels equals 54 and that length appears twice;
        // Truncations drops the duplicate.
        for (const Input& input : hostile::Truncations(
                 bmp, {0, 1, 2, 13, 14, 18, 30, 53, 54, 100, pixels, pixels + 1, bmp.size() - 1})) {
            const auto r = f.runner.RunAll(f.Write("cut.bmp", input.bytes), 1, input.name, {}, false);
            // The rows are checked against the file's size before anything is read.
            EXPECT_EQ(r[0].exitCode, 1) << input.name;
            EXPECT_NE(r[0].err.find("cannot open the file as a bmp document"), std::string::npos) << r[0].err;
        }
    }
}

TEST(HostileBmp, BitFlipsOfEachDepth) {
    Fixture f;
    for (uint16_t bits : {uint16_t(1), uint16_t(4), uint16_t(8), uint16_t(16), uint16_t(24), uint16_t(32)}) {
        BmpFields fields;
        fields.bitCount = bits;
        // Four copies per depth, with about half of the flips aimed at the 54 header bytes. The
        // results are not compared with a fixed exit code, since a flip may or may not leave the
        // file readable; the runner's own checks apply.
        for (const Input& input : hostile::BitFlips(MakeBmp(fields), 4, 54))
            f.runner.RunAll(f.Write("flipped.bmp", input.bytes), 1,
                            std::to_string(bits) + " bits, " + input.name, {}, false);
    }
}

struct HeaderCase {
    const char* name;
    BmpFields fields;
    bool opens;
};

// The rows field keeps the files small when the header claims a huge picture. A top-down picture
// needs it too: height -5 alone writes no rows, so the case that opens sets rows to 5.
TEST(HostileBmp, HeadersClaimingHugeZeroOrUnreadablePictures) {
    const HeaderCase cases[] = {
        {"width 2^31 - 1", {.width = INT32_MAX, .rows = 0}, false},
        {"65535 x 65535 in a small file", {.width = 65535, .height = 65535, .rows = 1}, false},
        {"height 2^31 - 1 at 1 bit", {.height = INT32_MAX, .bitCount = 1, .rows = 2}, false},
        {"width 0", {.width = 0}, false},
        {"height 0", {.height = 0}, false},
        {"rows top-down", {.height = -5, .rows = 5}, true},
        {"rows top-down, none in the file", {.height = -5}, false},
        {"rows top-down at height -2^31", {.height = INT32_MIN}, false},
        {"width -7", {.width = -7}, false},
        {"pixel offset past the end", {.offset = 0xFFFFFFF0}, false},
        {"pixel offset 0 (the headers read as pixels)", {.offset = 0}, true},
        {"colours used 2^32 - 1", {.colorsUsed = UINT32_MAX}, true},
        {"run-length compression of 24-bit rows", {.bitCount = 24, .compression = 1}, false},
        {"embedded JPEG", {.compression = 4}, false},
        {"embedded PNG", {.compression = 5}, false},
        {"bit fields at 8 bits", {.compression = 3}, false},
        {"info header of 124 bytes (the table read as its fields)", {.infoSize = 124}, true},
        {"info header of 100 bytes", {.infoSize = 100}, false},
        {"depth 0", {.bitCount = 0}, false},
        {"depth 64", {.bitCount = 64}, false},
        {"depth 2", {.bitCount = 2}, false},
        {"65535 x 1 at 32 bits", {.width = 65535, .height = 1, .bitCount = 32}, true},
        {"1 x 65535 at 1 bit", {.width = 1, .height = 65535, .bitCount = 1}, true},
    };
    for (const HeaderCase& c : cases) {
        Fixture f;
        const auto r = f.runner.RunAll(f.Write("header.bmp", MakeBmp(c.fields)), 1, c.name);
        // The four commands must agree: a header that info accepts must also give a frame and both
        // saves.
        for (const auto& result : r)
            EXPECT_EQ(result.exitCode, c.opens ? 0 : 1) << c.name << "\n" << result.err;
        if (!c.opens) {
            EXPECT_NE(r[0].err.find("cannot open the file as a bmp document"), std::string::npos) << r[0].err;
        }
    }
}

// A 1-bit picture of 23200 x 23200 that the file really holds (a sparse file): it opens and its
// frame is written, but no output surface that large (over the block limit) is made.
TEST(HostileBmp, HugePictureTheFileHoldsOpensButIsNotRendered) {
    Fixture f;
    BmpFields fields;
    fields.bitCount = 1;
    fields.width = fields.height = 23200;
    // Writes only the headers and the two-entry table, 54 + 8 = 62 bytes; truncate then extends
    // the file, and the added part reads as zeros.
    fields.rows = 0;
    const std::string path = f.Write("huge.bmp", MakeBmp(fields));
    // 23200 bits fill 725 groups of 32 exactly, so a row takes 2900 bytes and the rows about 67
    // MB.
    const uint64_t rowBytes = (23200 + 31) / 32 * 4;
    ASSERT_EQ(::truncate(path.c_str(), off_t(54 + 8 + rowBytes * 23200)), 0);
    const auto r = f.runner.RunAll(path, 1, "23200 x 23200");
    EXPECT_EQ(r[0].exitCode, 0) << r[0].err;
    EXPECT_EQ(hostile::InfoValue(r[0].out, "width"), 23200);
    EXPECT_EQ(r[1].exitCode, 0) << r[1].err;
    // Results 2 and 3 are the GIF and BMP saves, which must fail although info and frame succeed.
    EXPECT_EQ(r[2].exitCode, 1);
    EXPECT_EQ(r[3].exitCode, 1);
}

TEST(HostileBmp, EmptyFileFolderWrongContentAndNamesWithSpacesAndJapanese) {
    Fixture f;
    const std::vector<uint8_t> bmp = MakeBmp(BmpFields{});
    std::filesystem::create_directory(f.dir.File("folder.bmp"));
    // A GIF signature followed by zeros, under a .bmp name: the extension alone must not get it
    // opened.
    std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a'};
    gif.resize(900, 0);
    const struct {
        std::string path;
        bool opens;
    } cases[] = {
        {f.Write("empty.bmp", {}), false},  {f.dir.File("folder.bmp"), false},
        {f.Write("a gif.bmp", gif), false}, {f.Write("タイル 画像.bmp", bmp), true},
        {f.Write("UPPER.BMP", bmp), true},
    };
    for (const auto& c : cases) {
        const auto r = f.runner.RunAll(c.path, 1, c.path);
        for (const auto& result : r)
            EXPECT_EQ(result.exitCode, c.opens ? 0 : 1) << c.path << "\n" << result.err;
    }
}

} // namespace
