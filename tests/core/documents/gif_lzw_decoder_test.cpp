#include "documents/GifLzwDecoder.h"

#include "gif_test_files.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>

using gif_test::CodePacker;

namespace {

constexpr uint8_t kUntouched = 0xEE;

// The data handed out in pieces of a fixed size.
class MemorySource : public GifDataSource {
public:
    explicit MemorySource(std::vector<uint8_t> data, size_t piece = 4096)
        : m_data(std::move(data)), m_piece(piece) {}
    size_t ReadData(uint8_t* buffer, size_t capacity) override {
        const size_t n = std::min({capacity, m_piece, m_data.size() - m_pos});
        std::copy_n(m_data.begin() + long(m_pos), n, buffer);
        m_pos += n;
        return n;
    }

private:
    std::vector<uint8_t> m_data;
    size_t m_piece;
    size_t m_pos = 0;
};

// A bottom-up block of rows padded to four bytes, every byte kUntouched to start with.
struct Picture {
    int width;
    int height;
    bool interlaced = false;
    size_t rowBytes = size_t((width + 3) / 4 * 4);
    std::vector<uint8_t> block = std::vector<uint8_t>(rowBytes * size_t(height), kUntouched);

    GifPixelTarget Target() {
        GifPixelTarget t;
        t.bits = block.data();
        t.rowBytes = rowBytes;
        t.width = width;
        t.height = height;
        t.interlaced = interlaced;
        return t;
    }
    // Pixels from the top row down, without the padding.
    std::vector<uint8_t> TopDown() const {
        std::vector<uint8_t> out;
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = block.data() + size_t(height - 1 - y) * rowBytes;
            out.insert(out.end(), row, row + width);
        }
        return out;
    }
    bool PaddingUntouched() const {
        for (int y = 0; y < height; ++y)
            for (size_t x = size_t(width); x < rowBytes; ++x)
                if (block[size_t(y) * rowBytes + x] != kUntouched)
                    return false;
        return true;
    }
};

std::vector<uint8_t> Decoded(int minCodeSize, const std::vector<uint8_t>& data, Picture& picture,
                             size_t piece = 4096) {
    MemorySource source(data, piece);
    auto decoder = std::make_unique<GifLzwDecoder>();
    EXPECT_TRUE(decoder->Decode(minCodeSize, source, picture.Target()));
    return picture.TopDown();
}

int AppendToVector(GifFileType* gif, const GifByteType* bytes, int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + length);
    return length;
}

// The image data giflib's encoder writes for these pixels (given in data order), with its code
// size.
gif_test::WalkedImage EncodedByGiflib(int width, int height, int minCodeSize, std::vector<uint8_t> pixels,
                                      bool interlaced) {
    std::vector<uint8_t> file;
    int error = 0;
    GifFileType* gif = EGifOpen(&file, AppendToVector, &error);
    EXPECT_NE(gif, nullptr);
    ColorMapObject* map = GifMakeMapObject(1 << minCodeSize, nullptr);
    EXPECT_EQ(EGifPutScreenDesc(gif, width, height, 8, 0, map), GIF_OK);
    EXPECT_EQ(EGifPutImageDesc(gif, 0, 0, width, height, interlaced, nullptr), GIF_OK);
    EXPECT_EQ(EGifPutLine(gif, pixels.data(), int(pixels.size())), GIF_OK);
    EXPECT_EQ(EGifCloseFile(gif, &error), GIF_OK);
    GifFreeMapObject(map);
    const auto images = gif_test::WalkImages(file);
    EXPECT_EQ(images.size(), 1u);
    return images.empty() ? gif_test::WalkedImage{} : images[0];
}

// Runs of one value mixed with noise, so that the strings are both short and long (longer than a
// row), and the table fills up and is cleared several times.
std::vector<uint8_t> TestPixels(size_t count, int minCodeSize, uint32_t seed) {
    std::vector<uint8_t> pixels;
    const unsigned mask = (1u << minCodeSize) - 1;
    while (pixels.size() < count) {
        seed = seed * 1103515245u + 12345u;
        const bool flat = (seed >> 16) % 7 == 0;
        const size_t run = flat ? 200 + (seed >> 8) % 900 : 1 + (seed >> 20) % 3;
        const uint8_t value = uint8_t((seed >> 24) & mask);
        for (size_t i = 0; i < run && pixels.size() < count; ++i) {
            seed = seed * 1103515245u + 12345u;
            pixels.push_back(flat ? value : uint8_t((seed >> 16) & mask));
        }
    }
    return pixels;
}

// Rows from the top in the order the four interlace passes send them.
std::vector<int> InterlacedOrder(int height) {
    std::vector<int> rows;
    for (int y = 0; y < height; y += 8)
        rows.push_back(y);
    for (int y = 4; y < height; y += 8)
        rows.push_back(y);
    for (int y = 2; y < height; y += 4)
        rows.push_back(y);
    for (int y = 1; y < height; y += 2)
        rows.push_back(y);
    return rows;
}

struct EncoderCase {
    int width;
    int height;
    bool interlaced;
};

TEST(GifLzwDecoder, DecodesGiflibsDataForEveryCodeSize) {
    const EncoderCase cases[] = {{301, 97, false}, {37, 800, false}, {53, 61, true}};
    for (const EncoderCase& c : cases) {
        for (int minCodeSize = 2; minCodeSize <= 8; ++minCodeSize) {
            SCOPED_TRACE(testing::Message()
                         << c.width << "x" << c.height << (c.interlaced ? " interlaced" : "") << " code size "
                         << minCodeSize);
            const std::vector<uint8_t> picture =
                TestPixels(size_t(c.width * c.height), minCodeSize, uint32_t(minCodeSize * 77 + c.width));
            // The encoder is given the rows in the order the data carries them.
            std::vector<uint8_t> dataOrder;
            const std::vector<int> order = c.interlaced ? InterlacedOrder(c.height) : std::vector<int>{};
            for (int i = 0; i < c.height; ++i) {
                const int y = c.interlaced ? order[size_t(i)] : i;
                dataOrder.insert(dataOrder.end(), picture.begin() + long(y * c.width),
                                 picture.begin() + long((y + 1) * c.width));
            }
            const gif_test::WalkedImage encoded =
                EncodedByGiflib(c.width, c.height, minCodeSize, dataOrder, c.interlaced);
            ASSERT_EQ(encoded.minCodeSize, minCodeSize);
            for (size_t piece : {size_t(4096), size_t(1), size_t(255)}) {
                Picture out{c.width, c.height, c.interlaced};
                ASSERT_EQ(Decoded(minCodeSize, encoded.data, out, piece), picture) << "pieces of " << piece;
                EXPECT_TRUE(out.PaddingUntouched());
            }
        }
    }
}

// Width w code sequence, packed.
struct Code {
    unsigned value;
    unsigned width;
};
std::vector<uint8_t> Pack(std::initializer_list<Code> codes) {
    CodePacker packer;
    for (const Code& c : codes)
        packer.Put(c.value, c.width);
    return packer.Finish();
}

struct SpecialCase {
    const char* name;
    int minCodeSize;
    std::vector<uint8_t> data;
    std::vector<uint8_t> expected; // one row of 8 pixels
};

std::vector<SpecialCase> SpecialCases() {
    constexpr uint8_t U = kUntouched;
    // Code size 2: pixels 0-3, Clear 4, End 5, new codes from 6, widths 3 then 4 from code 8 on.
    return {
        {"a code defined by itself (the one being added) repeats the previous string plus its first pixel",
         2,
         Pack({{4, 3}, {1, 3}, {6, 3}, {7, 3}, {5, 4}}),
         {1, 1, 1, 1, 1, 1, U, U}},
        {"codes that are not pixels before the first pixel are passed over",
         2,
         Pack({{5, 3}, {4, 3}, {7, 3}, {3, 3}, {2, 3}, {5, 3}}),
         {3, 2, U, U, U, U, U, U}},
        {"a code above the next free code ends the decoding",
         2,
         Pack({{4, 3}, {2, 3}, {7, 3}, {1, 3}, {1, 3}, {5, 3}}),
         {2, U, U, U, U, U, U, U}},
        {"after a Clear the width is back to 3 and the table empty",
         2,
         Pack({{4, 3}, {1, 3}, {2, 3}, {3, 3}, {6, 4}, {4, 4}, {3, 3}, {6, 3}, {5, 3}}),
         {1, 2, 3, 1, 2, 3, 3, 3}},
        {"Clear after Clear", 2, Pack({{4, 3}, {4, 3}, {4, 3}, {2, 3}, {5, 3}}), {2, U, U, U, U, U, U, U}},
        {"right after a Clear a table code is not defined",
         2,
         Pack({{4, 3}, {2, 3}, {4, 3}, {6, 3}, {1, 3}}),
         {2, U, U, U, U, U, U, U}},
        // 9 bits of codes in two bytes: the 7 zero bits left make two more whole codes (3 and 4 bits).
        {"a code whose last bits come from the final byte is decoded",
         2,
         Pack({{4, 3}, {1, 3}, {2, 3}}),
         {1, 2, 0, 0, U, U, U, U}},
        // 18 bits in three bytes: the 6 bits left are not a whole 9-bit code.
        {"a code cut off by the end of the data is not",
         8,
         Pack({{256, 9}, {65, 9}}),
         {65, U, U, U, U, U, U, U}},
        {"an End code ends the data",
         8,
         Pack({{256, 9}, {7, 9}, {257, 9}, {9, 9}}),
         {7, U, U, U, U, U, U, U}},
        {"empty data", 8, {}, {U, U, U, U, U, U, U, U}},
    };
}

TEST(GifLzwDecoder, SpecialCodesAndTheEndOfTheData) {
    for (const SpecialCase& c : SpecialCases()) {
        Picture out{8, 1};
        EXPECT_EQ(Decoded(c.minCodeSize, c.data, out), c.expected) << c.name;
    }
}

// Clear, then root pixels until code 4095 is defined, then two table codes at 12 bits without a
// Clear: entry 258 + j holds pixels j and j + 1 of the roots. The data and the pixels it holds.
std::pair<std::vector<uint8_t>, std::vector<uint8_t>> FullTableData() {
    std::vector<unsigned> roots;
    for (unsigned j = 0; j < 3839; ++j)
        roots.push_back((j * 37 + 11) % 256);
    CodePacker packer;
    packer.Put(256, 9);
    unsigned width = 9;
    unsigned nextFree = 258;
    for (size_t j = 0; j < roots.size(); ++j) {
        packer.Put(roots[j], width);
        if (j > 0 && nextFree < 4096 && ++nextFree == (1u << width) && width < 12)
            ++width;
    }
    EXPECT_EQ(nextFree, 4096u);
    EXPECT_EQ(width, 12u);
    packer.Put(4095, 12).Put(300, 12).Put(256, 12).Put(9, 9).Put(257, 9);
    std::vector<uint8_t> expected(roots.begin(), roots.end());
    expected.insert(expected.end(),
                    {uint8_t(roots[3837]), uint8_t(roots[3838]), uint8_t(roots[42]), uint8_t(roots[43]), 9});
    return {packer.Finish(), expected};
}

TEST(GifLzwDecoder, FullTableStaysAtTwelveBitsUntilTheNextClear) {
    const auto [data, expected] = FullTableData();
    Picture out{int(expected.size()), 1};
    EXPECT_EQ(Decoded(8, data, out), expected);
}

TEST(GifLzwDecoder, InterlacedRowsComeInTheFourPasses) {
    struct RowsCase {
        int height;
        std::vector<int> rowOfEachDataRow; // rows counted from the top
    };
    const RowsCase cases[] = {
        {1, {0}},
        {3, {0, 2, 1}},
        {5, {0, 4, 2, 1, 3}},
        {11, {0, 8, 4, 2, 6, 10, 1, 3, 5, 7, 9}},
    };
    for (const RowsCase& c : cases) {
        // Data row i is two pixels of value i.
        std::vector<uint8_t> pixels;
        for (int i = 0; i < c.height; ++i)
            pixels.insert(pixels.end(), 2, uint8_t(i));
        Picture out{2, c.height, true};
        const std::vector<uint8_t> rows = Decoded(8, gif_test::PlainLzw(8, pixels), out);
        for (int i = 0; i < c.height; ++i)
            EXPECT_EQ(rows[size_t(c.rowOfEachDataRow[size_t(i)] * 2)], i)
                << "height " << c.height << " data row " << i;
    }
}

TEST(GifLzwDecoder, WritesOnlyTheFramesPixels) {
    // More data than the picture holds: decoding stops after the last row; padding is never touched.
    std::vector<uint8_t> pixels(5 * 3 + 40, 2);
    for (size_t i = 0; i < 15; ++i)
        pixels[i] = uint8_t(i);
    Picture out{5, 3};
    const std::vector<uint8_t> rows = Decoded(8, gif_test::PlainLzw(8, pixels), out);
    EXPECT_EQ(rows, std::vector<uint8_t>(pixels.begin(), pixels.begin() + 15));
    EXPECT_TRUE(out.PaddingUntouched());

    // Strings run on into the next row, and one longer than what is left of the picture is cut
    // at its end: 1, 11, 111 into 2 x 2 pixels.
    Picture small{2, 2};
    EXPECT_EQ(Decoded(2, Pack({{4, 3}, {1, 3}, {6, 3}, {7, 3}, {8, 4}}), small),
              (std::vector<uint8_t>(4, 1)));
    EXPECT_TRUE(small.PaddingUntouched());
}

TEST(GifLzwDecoder, RefusesCodeSizesOutsideTwoToEight) {
    for (int minCodeSize : {0, 1, 9, 12}) {
        Picture out{4, 1};
        MemorySource source(gif_test::PlainLzw(2, {1, 2, 3, 0}));
        GifLzwDecoder decoder;
        EXPECT_FALSE(decoder.Decode(minCodeSize, source, out.Target())) << minCodeSize;
        EXPECT_EQ(out.TopDown(), std::vector<uint8_t>(4, kUntouched));
    }
}

// Decodes the data both ways into a width x height picture (rows in data order): the two agree on
// whether every pixel was written, and then on every pixel; the whole decoding writes nothing past
// its slack. Returns whether the picture was filled.
bool WholeAgreesWithRowByRow(int minCodeSize, const std::vector<uint8_t>& data, int width, int height,
                             size_t piece = 4096) {
    Picture rows{width, height};
    MemorySource rowSource(data, piece);
    auto decoder = std::make_unique<GifLzwDecoder>();
    bool rowsFilled = false;
    EXPECT_TRUE(decoder->Decode(minCodeSize, rowSource, rows.Target(), &rowsFilled));

    const size_t count = size_t(width) * size_t(height);
    constexpr size_t kGuard = 32;
    std::vector<uint8_t> whole(count + GifLzwDecoder::kWholeSlack + kGuard, kUntouched);
    MemorySource wholeSource(data, piece);
    bool wholeFilled = true;
    EXPECT_TRUE(decoder->DecodeWhole(minCodeSize, wholeSource, whole.data(), count, wholeFilled));
    EXPECT_EQ(wholeFilled, rowsFilled);
    EXPECT_EQ(std::vector<uint8_t>(whole.end() - long(kGuard), whole.end()),
              std::vector<uint8_t>(kGuard, kUntouched));
    if (rowsFilled && wholeFilled) {
        EXPECT_EQ(std::vector<uint8_t>(whole.begin(), whole.begin() + long(count)), rows.TopDown());
    }
    return rowsFilled;
}

TEST(GifLzwDecoder, WholeDecodingAgreesWithRowByRow) {
    // Encoded data of every code size, whole, cut short, with a byte spoiled, in small pieces.
    for (int minCodeSize = 2; minCodeSize <= 8; ++minCodeSize) {
        SCOPED_TRACE(testing::Message() << "code size " << minCodeSize);
        const int width = 301, height = 97;
        const std::vector<uint8_t> pixels =
            TestPixels(size_t(width * height), minCodeSize, uint32_t(minCodeSize * 31 + 5));
        const std::vector<uint8_t> data = EncodedByGiflib(width, height, minCodeSize, pixels, false).data;
        EXPECT_TRUE(WholeAgreesWithRowByRow(minCodeSize, data, width, height));
        EXPECT_TRUE(WholeAgreesWithRowByRow(minCodeSize, data, width, height, 1));
        EXPECT_FALSE(WholeAgreesWithRowByRow(
            minCodeSize, {data.begin(), data.begin() + long(data.size() / 2)}, width, height));
        for (size_t at : {size_t(3), data.size() / 3, data.size() - 4}) {
            std::vector<uint8_t> spoiled = data;
            spoiled[at] ^= 0x5A;
            (void)WholeAgreesWithRowByRow(minCodeSize, spoiled, width, height);
        }
    }
    // The special codes, into pictures exactly as large as what each writes.
    for (const SpecialCase& c : SpecialCases()) {
        SCOPED_TRACE(c.name);
        const long written =
            std::count_if(c.expected.begin(), c.expected.end(), [](uint8_t v) { return v != kUntouched; });
        if (written > 0) {
            EXPECT_TRUE(WholeAgreesWithRowByRow(c.minCodeSize, c.data, int(written), 1));
        }
        EXPECT_FALSE(WholeAgreesWithRowByRow(c.minCodeSize, c.data, 9, 1));
    }
    const auto [full, fullPixels] = FullTableData();
    EXPECT_TRUE(WholeAgreesWithRowByRow(8, full, int(fullPixels.size()), 1));
    EXPECT_TRUE(WholeAgreesWithRowByRow(8, full, 1, int(fullPixels.size()) - 3));
    // Noise as data: whatever it decodes to, the two agree.
    uint32_t seed = 7;
    for (int i = 0; i < 200; ++i) {
        std::vector<uint8_t> noise(64 + size_t(i) * 3);
        for (uint8_t& b : noise) {
            seed = seed * 1103515245u + 12345u;
            b = uint8_t(seed >> 16);
        }
        (void)WholeAgreesWithRowByRow(2 + i % 7, noise, 5 + i % 11, 1 + i % 4);
    }
}

} // namespace
