#pragma once

#include <cstddef>
#include <cstdint>

// The bytes of one image's data sub-blocks, in file order, without their length bytes.
class GifDataSource {
public:
    virtual ~GifDataSource() = default;
    // Copies up to capacity further data bytes into buffer and returns how many; 0 once the data has
    // ended (a zero-length sub-block, or the end of the file).
    virtual size_t ReadData(uint8_t* buffer, size_t capacity) = 0;
};

// Where a frame's pixels go: one byte per pixel, rows bottom-up in memory (the top row of the
// picture is the last row of the block), each rowBytes long.
struct GifPixelTarget {
    uint8_t* bits = nullptr;
    size_t rowBytes = 0;
    int width = 0;
    int height = 0;
    bool interlaced = false;
};

constexpr int kGifMinCodeSizeLowest = 2;
constexpr int kGifMinCodeSizeHighest = 8;

// The variable-length-code LZW decoder of GIF image data. Pixels are placed row by row from the
// top, in the four interlace passes when the frame is interlaced. Decoding ends at the End code,
// at the end of the data, after the last row, or at a code that is not defined yet (corrupt data);
// pixels it does not reach keep the bytes they had.
class GifLzwDecoder {
public:
    static constexpr int kMaxCodes = 4096;

    // Fails, writing nothing, only for a minimum code size outside 2 to 8. With filled given, it tells
    // whether every pixel of the target was written.
    [[nodiscard]] bool Decode(int minCodeSize, GifDataSource& source, const GifPixelTarget& target,
                              bool* filled = nullptr);

    // Bytes a DecodeWhole buffer holds beyond its pixels, which strings are copied over in 8-byte steps.
    static constexpr size_t kWholeSlack = 8;

    // The same decoding into `count` pixels in the order the data holds them (rows from the top or
    // the interlace passes, no padding), from a buffer of count + kWholeSlack bytes. Each string is
    // copied from where it was written before, so that it is only exact once every pixel is written:
    // filled tells whether that happened. Fails only for a minimum code size outside 2 to 8.
    [[nodiscard]] bool DecodeWhole(int minCodeSize, GifDataSource& source, uint8_t* pixels, size_t count,
                                   bool& filled);

private:
    bool DecodeCodes(int minCodeSize, GifDataSource& source, const GifPixelTarget& target, bool& complete);

    // For each code: the code of its string without the last pixel, the last pixel, the first
    // pixel, the string's length.
    uint16_t m_prefix[kMaxCodes];
    uint8_t m_suffix[kMaxCodes];
    uint8_t m_first[kMaxCodes];
    uint16_t m_length[kMaxCodes];
    // For DecodeWhole: where each code's string starts among the pixels.
    uint32_t m_start[kMaxCodes];
    // A string that does not fit in the rest of its row is spelled out here first.
    uint8_t m_spell[kMaxCodes];
    uint8_t m_input[4096];
};
