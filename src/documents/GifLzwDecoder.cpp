#include "documents/GifLzwDecoder.h"

#include <bit>
#include <cstring>

namespace {

constexpr unsigned kMaxCodeWidth = 12;

// Codes least significant bit first, from the data in chunks.
class CodeReader {
public:
    CodeReader(GifDataSource& source, uint8_t* buffer, size_t capacity)
        : m_source(source), m_buffer(buffer), m_capacity(capacity) {}

    // False when the data ends before all bits of the code are present.
    bool Next(unsigned width, unsigned& code) {
        if (m_bits < width) {
            if (m_end - m_next >= 8) {
                // As many whole bytes as the accumulator holds, in one load. The bits loaded above
                // them are those of the next byte, so loading it again later sets the same bits.
                uint64_t word;
                std::memcpy(&word, m_next, sizeof word);
                if constexpr (std::endian::native == std::endian::big)
                    word = __builtin_bswap64(word);
                m_acc |= word << m_bits;
                const unsigned bytes = (63 - m_bits) >> 3;
                m_next += bytes;
                m_bits += bytes * 8;
            } else {
                while (m_bits < width) {
                    if (m_next == m_end && !Refill())
                        return false;
                    m_acc |= uint64_t(*m_next++) << m_bits;
                    m_bits += 8;
                }
            }
        }
        code = unsigned(m_acc) & ((1u << width) - 1);
        m_acc >>= width;
        m_bits -= width;
        return true;
    }

private:
    bool Refill() {
        if (m_ended)
            return false;
        const size_t count = m_source.ReadData(m_buffer, m_capacity);
        if (count == 0) {
            m_ended = true;
            return false;
        }
        m_next = m_buffer;
        m_end = m_buffer + count;
        return true;
    }

    GifDataSource& m_source;
    uint8_t* m_buffer;
    size_t m_capacity;
    const uint8_t* m_next = nullptr;
    const uint8_t* m_end = nullptr;
    uint64_t m_acc = 0;
    unsigned m_bits = 0;
    bool m_ended = false;
};

// The code after a Clear, further Clears passed over: false at the end of the data or the end code,
// and at a code that is no pixel value (right after a Clear only a pixel value is defined).
bool PixelAfterClear(CodeReader& reader, unsigned width, unsigned clearCode, unsigned& code) {
    do {
        if (!reader.Next(width, code) || code == clearCode + 1)
            return false;
    } while (code == clearCode);
    return code < clearCode;
}

// The row being written and the order of the rows.
class RowCursor {
public:
    explicit RowCursor(const GifPixelTarget& target) : m_target(target) { Start(); }

    uint8_t* out = nullptr; // the next pixel of the current row
    size_t left = 0;        // pixels still free in the current row

    // Moves to the next row; false once the last row has been written.
    bool NextRow() {
        if (!m_target.interlaced) {
            ++m_row;
        } else {
            m_row += kPassStep[m_pass];
            while (m_row >= m_target.height) {
                if (++m_pass == 4)
                    return false;
                m_row = kPassStart[m_pass];
            }
        }
        if (m_row >= m_target.height)
            return false;
        Start();
        return true;
    }

private:
    static constexpr int kPassStart[4] = {0, 4, 2, 1};
    static constexpr int kPassStep[4] = {8, 8, 4, 2};

    void Start() {
        out = m_target.bits + size_t(m_target.height - 1 - m_row) * m_target.rowBytes;
        left = size_t(m_target.width);
    }

    const GifPixelTarget& m_target;
    int m_row = 0;
    int m_pass = 0;
};

// n bytes of the pixels from `from` to `to`, which lies behind it; 8 bytes at a time, writing up to
// 7 bytes beyond, when the two are that far apart, else byte by byte (a string that repeats its
// own start).
inline void CopyString(uint8_t* pixels, size_t to, size_t from, size_t n) {
    uint8_t* d = pixels + to;
    const uint8_t* s = pixels + from;
    if (to - from >= 8) {
        for (size_t i = 0; i < n; i += 8)
            std::memcpy(d + i, s + i, 8);
    } else {
        for (size_t i = 0; i < n; ++i)
            d[i] = s[i];
    }
}

} // namespace

bool GifLzwDecoder::DecodeWhole(int minCodeSize, GifDataSource& source, uint8_t* pixels, size_t count,
                                bool& filled) {
    filled = false;
    if (minCodeSize < kGifMinCodeSizeLowest || minCodeSize > kGifMinCodeSizeHighest)
        return false;
    if (count == 0) {
        filled = true;
        return true;
    }
    const unsigned clearCode = 1u << minCodeSize;
    const unsigned endCode = clearCode + 1;
    const unsigned firstFree = clearCode + 2;
    const unsigned firstWidth = unsigned(minCodeSize) + 1;
    CodeReader reader(source, m_input, sizeof m_input);

    unsigned width = firstWidth;
    unsigned nextFree = firstFree;
    unsigned code = 0;
    do {
        if (!reader.Next(width, code))
            return true;
    } while (code >= clearCode);
    size_t at = 0;
    // The previous string: a new code is it followed by the first pixel of the next, which is
    // where it was written.
    size_t previousStart = 0;
    size_t previousLength = 1;
    pixels[at++] = uint8_t(code);
    for (;;) {
        if (at >= count) {
            filled = true;
            return true;
        }
        if (!reader.Next(width, code) || code == endCode)
            return true;
        if (code == clearCode) {
            width = firstWidth;
            nextFree = firstFree;
            if (!PixelAfterClear(reader, width, clearCode, code))
                return true;
            previousStart = at;
            previousLength = 1;
            pixels[at++] = uint8_t(code);
            continue;
        }
        if (code > nextFree)
            return true;
        if (nextFree < unsigned(kMaxCodes)) {
            m_start[nextFree] = uint32_t(previousStart);
            m_length[nextFree] = uint16_t(previousLength + 1);
            ++nextFree;
            if (nextFree == (1u << width) && width < kMaxCodeWidth)
                ++width;
        }
        previousStart = at;
        if (code < clearCode) {
            previousLength = 1;
            pixels[at++] = uint8_t(code);
            continue;
        }
        previousLength = m_length[code];
        const size_t n = previousLength < count - at ? previousLength : count - at;
        CopyString(pixels, at, m_start[code], n);
        at += n;
    }
}

bool GifLzwDecoder::Decode(int minCodeSize, GifDataSource& source, const GifPixelTarget& target,
                           bool* filled) {
    bool complete = false;
    const bool decoded = DecodeCodes(minCodeSize, source, target, complete);
    if (filled)
        *filled = complete;
    return decoded;
}

bool GifLzwDecoder::DecodeCodes(int minCodeSize, GifDataSource& source, const GifPixelTarget& target,
                                bool& complete) {
    if (minCodeSize < kGifMinCodeSizeLowest || minCodeSize > kGifMinCodeSizeHighest)
        return false;
    if (target.width <= 0 || target.height <= 0) {
        complete = true;
        return true;
    }

    const unsigned clearCode = 1u << minCodeSize;
    const unsigned endCode = clearCode + 1;
    const unsigned firstFree = clearCode + 2;
    const unsigned firstWidth = unsigned(minCodeSize) + 1;
    for (unsigned root = 0; root < clearCode; ++root) {
        m_suffix[root] = uint8_t(root);
        m_first[root] = uint8_t(root);
        m_length[root] = 1;
    }

    CodeReader reader(source, m_input, sizeof m_input);
    RowCursor row(target);

    // Writes the string of a defined code; false once the picture is complete.
    auto emit = [&](unsigned code) -> bool {
        const size_t length = m_length[code];
        if (length <= row.left) {
            // Spelled backwards straight into the row.
            uint8_t* p = row.out + length;
            for (size_t i = length; i > 1; --i) {
                *--p = m_suffix[code];
                code = m_prefix[code];
            }
            *--p = uint8_t(code);
            row.out += length;
            row.left -= length;
            return row.left != 0 || row.NextRow();
        }
        uint8_t* p = m_spell + length;
        for (size_t i = length; i > 1; --i) {
            *--p = m_suffix[code];
            code = m_prefix[code];
        }
        *--p = uint8_t(code);
        size_t remaining = length;
        for (;;) {
            const size_t n = remaining < row.left ? remaining : row.left;
            std::memcpy(row.out, p, n);
            p += n;
            remaining -= n;
            row.out += n;
            row.left -= n;
            if (row.left == 0 && !row.NextRow())
                return false;
            if (remaining == 0)
                return true;
        }
    };

    unsigned width = firstWidth;
    unsigned nextFree = firstFree;
    unsigned code = 0;

    // Codes that are not pixels before the first pixel are passed over.
    do {
        if (!reader.Next(width, code))
            return true;
    } while (code >= clearCode);
    if (!emit(code)) {
        complete = true;
        return true;
    }
    unsigned previous = code;

    for (;;) {
        if (!reader.Next(width, code) || code == endCode)
            return true;
        if (code == clearCode) {
            width = firstWidth;
            nextFree = firstFree;
            if (!PixelAfterClear(reader, width, clearCode, code))
                return true;
            if (!emit(code)) {
                complete = true;
                return true;
            }
            previous = code;
            continue;
        }
        // A code above the next free one has no string: the data is corrupt.
        if (code > nextFree)
            return true;
        if (nextFree < unsigned(kMaxCodes)) {
            // The code being defined (not in the table yet) starts as the previous string does.
            const uint8_t first = code < nextFree ? m_first[code] : m_first[previous];
            m_prefix[nextFree] = uint16_t(previous);
            m_suffix[nextFree] = first;
            m_first[nextFree] = m_first[previous];
            m_length[nextFree] = uint16_t(m_length[previous] + 1);
            ++nextFree;
            if (nextFree == (1u << width) && width < kMaxCodeWidth)
                ++width;
        }
        if (!emit(code)) {
            complete = true;
            return true;
        }
        previous = code;
    }
}
