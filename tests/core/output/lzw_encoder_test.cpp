/*
 * Checks the LZW encoder in two ways: its output is decoded again by a small reader, and it is
 * compared byte for byte with a plain encoder that searches a table. A round trip runs Encode,
 * then JoinSubBlocks to strip the length bytes, then ReadCodes to turn the bits into codes, widths
 * and pixels. Both the reader and the plain encoder rest on the numbers of 8-bit GIF data: clear
 * code 256, end code 257, first table entry 258 and codes of at most 12 bits.
 */
#include "output/LzwEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <vector>

namespace {

// The data sub-blocks joined, checking the packing: every block but the last holds 255 bytes, the
// last 1 to 255.
std::vector<uint8_t> JoinSubBlocks(const std::vector<uint8_t>& blocks) {
    std::vector<uint8_t> data;
    size_t at = 0;
    while (at < blocks.size()) {
        const size_t n = blocks[at];
        // The encoder's output does not include the empty sub-block that ends GIF image data, so a
        // length of zero is an error here.
        EXPECT_GE(n, 1u);
        EXPECT_LE(at + 1 + n, blocks.size());
        // True only when another sub-block follows, so the last one may be shorter.
        if (at + 1 + n < blocks.size()) {
            EXPECT_EQ(n, 255u) << "a sub-block before the last one is not full";
        }
        data.insert(data.end(), blocks.begin() + ptrdiff_t(at + 1), blocks.begin() + ptrdiff_t(at + 1 + n));
        at += 1 + n;
    }
    return data;
}

// The codes as a GIF decoder reads them: 9 bits after a clear, one entry added per code after the
// first, one bit more when the next entry would not fit (at most 12), until the end code. Decodes the
// pixels along the way.
struct DecodedStream {
    // Holds the clear and end codes too; widths has the bit count of the code at the same
    // position.
    std::vector<uint32_t> codes;
    std::vector<int> widths;
    std::vector<uint8_t> pixels;
    size_t bits = 0; // bits the codes take, up to and including the end code
    bool ended = false;
};

DecodedStream ReadCodes(const std::vector<uint8_t>& data) {
    DecodedStream out;
    // An entry is stored as the code of its string without the last pixel, and that last pixel.
    std::vector<uint32_t> prefix(4096), suffix(4096);
    std::vector<uint8_t> first(4096);
    for (uint32_t i = 0; i < 256; ++i)
        first[i] = uint8_t(i);
    int width = 9;
    uint32_t next = 258;
    // -1 means that no code has been read since the last clear, so there is no string to extend
    // yet.
    int64_t previous = -1;
    size_t bitPos = 0;
    // Following the prefixes gives the pixels from last to first, so the result is reversed at the
    // end.
    auto string = [&](uint32_t code) {
        std::vector<uint8_t> s;
        while (code >= 258) {
            s.push_back(uint8_t(suffix[code]));
            code = prefix[code];
        }
        s.push_back(uint8_t(code));
        return std::vector<uint8_t>(s.rbegin(), s.rend());
    };
    // Stops when too few bits are left for a code; without an end code, ended then stays false.
    while (bitPos + size_t(width) <= data.size() * 8) {
        uint32_t code = 0;
        // Codes are packed from the lowest bit up, across byte boundaries.
        for (int b = 0; b < width; ++b, ++bitPos)
            code |= uint32_t((data[bitPos / 8] >> (bitPos % 8)) & 1) << b;
        out.codes.push_back(code);
        out.widths.push_back(width);
        if (code == 257) {
            out.ended = true;
            out.bits = bitPos;
            return out;
        }
        if (code == 256) {
            width = 9;
            next = 258;
            previous = -1;
            continue;
        }
        std::vector<uint8_t> s;
        if (code < next && (code < 256 || code >= 258)) {
            s = string(code);
        } else if (code == next && previous >= 0) {
            s = string(uint32_t(previous));
            s.push_back(s.front());
        } else {
            ADD_FAILURE() << "code " << code << " is not defined yet";
            return out;
        }
        // The first code after a clear adds nothing, and a full table takes no more entries.
        if (previous >= 0 && next < 4096) {
            prefix[next] = uint32_t(previous);
            suffix[next] = s.front();
            ++next;
            // Once entry 511 is in, next is 512, which nine bits cannot hold, so the following
            // code is read with ten. At twelve bits the width stays.
            if (next == (1u << width) && width < 12)
                ++width;
        }
        out.pixels.insert(out.pixels.end(), s.begin(), s.end());
        previous = code;
    }
    return out;
}

std::vector<uint8_t> Encode(const std::vector<uint8_t>& pixels, int width, int height) {
    LzwEncoder encoder;
    EXPECT_TRUE(encoder.Allocate());
    std::vector<uint8_t> out;
    // The stride equals the width, so the rows follow each other without padding.
    EXPECT_TRUE(encoder.Encode(pixels.data(), width, width, height, out));
    return out;
}

TEST(LzwEncoder, OnePixelIsClearPixelEndAtNineBits) {
    const std::vector<uint8_t> pixel{0};
    // The codes 256, 0 and 257 take 27 bits, so four bytes after the length byte. Their set bits
    // are 8, 18 and 26, which gives 00 01 04 04.
    EXPECT_EQ(Encode(pixel, 1, 1), (std::vector<uint8_t>{0x04, 0x00, 0x01, 0x04, 0x04}));
}

TEST(LzwEncoder, NoPixelsGiveClearAndEndOnly) {
    LzwEncoder encoder;
    ASSERT_TRUE(encoder.Allocate());
    std::vector<uint8_t> out;
    ASSERT_TRUE(encoder.Encode(nullptr, 0, 0, 0, out));
    const DecodedStream stream = ReadCodes(JoinSubBlocks(out));
    EXPECT_EQ(stream.codes, (std::vector<uint32_t>{256, 257}));
}

TEST(LzwEncoder, FullTableIsClearedAtTwelveBitsAndStartsAgainAtNine) {
    // Random pixels make almost every pair new, so the table fills after about 3839 codes.
    std::mt19937 rng(11);
    std::vector<uint8_t> pixels(20000);
    for (uint8_t& p : pixels)
        p = uint8_t(rng());
    const DecodedStream stream = ReadCodes(JoinSubBlocks(Encode(pixels, 200, 100)));
    ASSERT_TRUE(stream.ended);
    EXPECT_EQ(stream.pixels, pixels);

    ASSERT_EQ(stream.codes[0], 256u);
    std::vector<size_t> clears;
    for (size_t i = 1; i < stream.codes.size(); ++i) {
        if (stream.codes[i] == 256)
            clears.push_back(i);
    }
    ASSERT_GE(clears.size(), 2u);
    // 3839 codes add the entries 258 to 4096; the entry for 4096 is never used.
    EXPECT_EQ(clears[0], 3840u);
    for (size_t c = 1; c < clears.size(); ++c)
        EXPECT_EQ(clears[c] - clears[c - 1], 3840u);
    for (size_t at : clears) {
        // The clear code still has twelve bits although the entry just added, 4096, would call for
        // thirteen.
        EXPECT_EQ(stream.widths[at], 12);
        EXPECT_EQ(stream.widths[at + 1], 9);
        // Right after a clear only single pixels have codes, and one code later 258 is the only
        // string that can be used.
        EXPECT_LT(stream.codes[at + 1], 256u);
        EXPECT_LE(stream.codes[at + 2], 258u);
    }
    uint32_t highest = 0;
    for (uint32_t code : stream.codes)
        highest = std::max(highest, code);
    // 4095 is the largest value that fits in twelve bits.
    EXPECT_LE(highest, 4095u);
}

TEST(LzwEncoder, RoundTripsRepetitiveAndRandomPictures) {
    struct Case {
        const char* name;
        int width, height;
        std::function<uint8_t(int, int, std::mt19937&)> pixel;
    };
    const std::vector<Case> cases = {
        {"one colour", 640, 480, [](int, int, std::mt19937&) { return uint8_t(7); }},
        {"stripes", 333, 77, [](int x, int, std::mt19937&) { return uint8_t(x / 3 % 5); }},
        {"two colours at random", 512, 300, [](int, int, std::mt19937& r) { return uint8_t(r() & 1); }},
        {"all colours at random", 640, 480, [](int, int, std::mt19937& r) { return uint8_t(r()); }},
        {"gradient", 1280, 720, [](int x, int y, std::mt19937&) { return uint8_t((x + y) / 7); }},
        {"one column", 1, 900, [](int, int y, std::mt19937&) { return uint8_t(y % 3); }},
    };
    for (const Case& c : cases) {
        // A fresh generator with a fixed seed makes each picture the same on every run, whatever
        // the order of the cases.
        std::mt19937 rng(5);
        std::vector<uint8_t> pixels(size_t(c.width) * size_t(c.height));
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                pixels[size_t(y) * size_t(c.width) + size_t(x)] = c.pixel(x, y, rng);
        const DecodedStream stream = ReadCodes(JoinSubBlocks(Encode(pixels, c.width, c.height)));
        EXPECT_TRUE(stream.ended) << c.name;
        EXPECT_EQ(stream.pixels, pixels) << c.name;
    }
}

// The encoding as its description reads: the table searched pair by pair, codes packed a bit at a
// time, cut into sub-blocks of 255.
std::vector<uint8_t> EncodeByTheBook(const std::vector<uint8_t>& pixels) {
    // Maps the code of a string and the pixel after it to the code of the longer string.
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> table;
    std::vector<uint8_t> bytes;
    uint32_t acc = 0;
    int pending = 0;
    auto emit = [&](uint32_t code, int width) {
        for (int b = 0; b < width; ++b) {
            acc |= ((code >> b) & 1u) << pending;
            if (++pending == 8) {
                bytes.push_back(uint8_t(acc));
                acc = 0;
                pending = 0;
            }
        }
    };
    int width = 9;
    // Counts the entries added since the last clear; the next entry gets the code g + 258.
    uint32_t g = 0;
    emit(256, width);
    uint32_t s = pixels[0];
    for (size_t i = 1; i < pixels.size(); ++i) {
        const uint32_t p = pixels[i];
        const auto found = table.find({s, p});
        // While the string with this pixel added is known, it only grows and nothing is written.
        if (found != table.end()) {
            s = found->second;
            continue;
        }
        emit(s, width);
        table[{s, p}] = g + 258;
        // The width grows as soon as the new entry does not fit: with g = 254 the entry is 512, so
        // the next code takes ten bits.
        if (g + 258 >= (1u << width))
            ++width;
        // Reached when entry 4096 is added at twelve bits, with g = 3838. The clear goes out at
        // twelve bits, and the table, width and count start again.
        if (width == 13) {
            emit(256, 12);
            table.clear();
            width = 9;
            g = 0;
        } else {
            ++g;
        }
        // This pixel was not part of the string just written, so it starts the next one, after a
        // clear as well.
        s = p;
    }
    emit(s, width);
    emit(257, width);
    // Pushed even when no bits are pending, so a stream that ends on a byte boundary gets an extra
    // zero byte.
    bytes.push_back(uint8_t(acc));
    std::vector<uint8_t> blocks;
    for (size_t at = 0; at < bytes.size(); at += 255) {
        const size_t n = std::min<size_t>(255, bytes.size() - at);
        blocks.push_back(uint8_t(n));
        blocks.insert(blocks.end(), bytes.begin() + ptrdiff_t(at), bytes.begin() + ptrdiff_t(at + n));
    }
    return blocks;
}

TEST(LzwEncoder, GivesTheSameBytesAsTheTableSearch) {
    // With either table for longer strings. Long runs (past the longest run the table holds, across rows and
    // clears), runs broken by single pixels, short repeats and noise.
    struct Case {
        const char* name;
        int width, height;
        std::function<uint8_t(int, int, std::mt19937&)> pixel;
    };
    const std::vector<Case> cases = {
        {"one colour", 1280, 720, [](int, int, std::mt19937&) { return uint8_t(200); }},
        {"long bands", 997, 301,
         [](int x, int y, std::mt19937&) { return uint8_t((x + y * 997) / 5000 % 3); }},
        {"runs with specks", 640, 480,
         [](int x, int y, std::mt19937& r) { return uint8_t(r() % 97 == 0 ? r() : (x / 40 + y / 30) % 4); }},
        {"short repeats", 300, 200,
         [](int x, int y, std::mt19937&) { return uint8_t((x % 3 == 0) + (y % 5)); }},
        {"noise", 256, 256, [](int, int, std::mt19937& r) { return uint8_t(r() % 5); }},
        // Many strings of several pixels between clears, and every value.
        {"noise of 24 values", 640, 480, [](int, int, std::mt19937& r) { return uint8_t(r() % 24); }},
        {"noise of every value", 512, 512, [](int, int, std::mt19937& r) { return uint8_t(r()); }},
        {"one pixel", 1, 1, [](int, int, std::mt19937&) { return uint8_t(9); }},
    };
    // Comparing bytes is stricter than a round trip: different code sequences can decode to the
    // same pixels, but here the codes, the clears and the sub-blocks must all agree.
    for (const Case& c : cases) {
        std::mt19937 rng(23);
        std::vector<uint8_t> pixels(size_t(c.width) * size_t(c.height));
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                pixels[size_t(y) * size_t(c.width) + size_t(x)] = c.pixel(x, y, rng);
        const std::vector<uint8_t> expected = EncodeByTheBook(pixels);
        EXPECT_EQ(Encode(pixels, c.width, c.height), expected) << c.name;
    }
}

TEST(LzwEncoder, ReadsRowsByStrideSkippingPadding) {
    // Two rows of three pixels, bottom-up with one byte of padding: the top row comes first.
    const std::vector<uint8_t> bottomUp{4, 5, 6, 0xEE, 1, 2, 3, 0xEE};
    LzwEncoder encoder;
    ASSERT_TRUE(encoder.Allocate());
    std::vector<uint8_t> out;
    // The pointer is at the top row, which is last in memory, and the stride of -4 steps back to
    // the row below it. A padding byte taken as a pixel would show up as 0xEE.
    ASSERT_TRUE(encoder.Encode(bottomUp.data() + 4, -4, 3, 2, out));
    EXPECT_EQ(ReadCodes(JoinSubBlocks(out)).pixels, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

TEST(LzwEncoder, StreamEndingOnAByteBoundaryGetsOneMoreZeroByte) {
    // Among rows of one colour, find lengths whose codes fill whole bytes and lengths that do not.
    int aligned = 0, unaligned = 0;
    for (int width = 1; width <= 600; ++width) {
        const std::vector<uint8_t> data =
            JoinSubBlocks(Encode(std::vector<uint8_t>(size_t(width), 3), width, 1));
        const DecodedStream stream = ReadCodes(data);
        ASSERT_TRUE(stream.ended);
        // A row of one pixel takes 27 bits and 27 / 8 + 1 = 4 bytes. A row of 16 is coded as runs
        // of 1, 2, 3, 4, 5 and 1; with clear and end that makes eight codes, 72 bits, and so 10
        // bytes, the last one zero.
        EXPECT_EQ(data.size(), stream.bits / 8 + 1) << width;
        if (stream.bits % 8 == 0) {
            EXPECT_EQ(data.back(), 0) << width;
            ++aligned;
        } else {
            ++unaligned;
        }
    }
    // Both counts must be above zero, or the loop would have passed without meeting one of the two
    // cases.
    EXPECT_GT(aligned, 0);
    EXPECT_GT(unaligned, 0);
}

} // namespace
