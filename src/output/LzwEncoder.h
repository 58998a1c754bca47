#pragma once

#include "platform/io/LargeBlock.h"
#include "platform/raster/DibTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// How far the colours of a lossy stream may stray: each pixel may be written as another index whose
// colour lies within `bound` of its own (the distance in red, green and blue, the square root of the
// sum of the squared differences), so that a code may take a longer string.
struct LzwLossy {
    const RgbQuad* colors = nullptr; // the table the indices refer to
    int bound = 0;
    int transparent = -1; // an index never written for another nor another for it; -1 for none
};

// The variable-length-code LZW of GIF image data with 8-bit roots: 256 is the clear code, 257 the
// end code, strings from 258 up. Codes start at 9 bits; the width grows by one as soon as the code
// of the entry just added reaches 2 to the power of the width, and when it would reach 13 bits the
// clear code is written at 12 bits and the table starts again at 9. Codes are packed least
// significant bit first and the stream always ends with one more byte, partly or wholly zero, so
// the last of its sub-blocks holds 1 to 255 bytes.
class LzwEncoder {
public:
    LzwEncoder();
    ~LzwEncoder();
    LzwEncoder(const LzwEncoder&) = delete;
    LzwEncoder& operator=(const LzwEncoder&) = delete;

    // The string table; false when it cannot be allocated. Encode needs it.
    [[nodiscard]] bool Allocate();
    bool IsAllocated() const { return m_child != nullptr; }

    // Encodes width x height pixels whose rows lie `stride` bytes apart, starting with the top row at
    // `topRow` (a negative stride walks a bottom-up picture), and appends the data sub-blocks, each
    // with its length byte, to `out`; the block terminator is not included. Without pixels, or
    // without the table, it writes the clear and end codes alone. False, with `out` as it was, when
    // the memory for the codes cannot be had.
    [[nodiscard]] bool Encode(const uint8_t* topRow, ptrdiff_t stride, int width, int height,
                              std::vector<uint8_t>& out);

    // Encodes `count` pixels in a line (rows one after another) with 2 ^ minCodeSize roots
    // (minCodeSize 2 to 8): the clear code is 2 ^ minCodeSize, the end code one more, and codes start
    // at minCodeSize + 1 bits. Pixel i may be written as first[i] or as second[i], which a decoder
    // shows alike (a pixel left as the screen has it, as its own index or as the transparent one):
    // each code takes the longest string that the table holds for some choice, first[i] on a tie;
    // an index beyond the roots is not taken (one of the two must be below them). A full table is
    // kept while it codes well and cleared when it no longer does, so these streams are not those of
    // Encode even without a choice. False, with `out` as it was, when the memory for the codes cannot
    // be had. With `lossy`, each pixel may also be written as any index whose colour lies within the
    // bound of first[i]'s or second[i]'s (the transparent index standing only for itself).
    [[nodiscard]] bool EncodeChoice(const uint8_t* first, const uint8_t* second, size_t count,
                                    int minCodeSize, std::vector<uint8_t>& out,
                                    const LzwLossy* lossy = nullptr);

private:
    // Encode keeps its strings in an open-addressed table of 32,768 codes (64 KB), which stays in a
    // core's own caches: the slot of string s followed by pixel p holds its code shifted up by two
    // bits, 0 when empty, and the code's key (s * 256 + p) is kept by code, checked while the next
    // step is already under way. The table is at most an eighth full, as a clear comes before
    // kCodesBeforeClear strings are added, so a search seldom goes past its first slot: s's code shifted up,
    // crossed with a hash of p, which is known ahead, so that the step from one code to the next costs an
    // exclusive or and a load. EncodeChoice, which follows several strings at a time, uses a direct
    // index instead: the code of s followed by p in slot s * 256 + p, 0 when there is none (no string
    // has code 0). A clear empties the whole table of Encode, and only the slots filled since the one
    // before of the direct index, noted as they are filled. Strings of one value repeated are also
    // kept per value by their length, so that a long run of the value is followed in one step rather
    // than one lookup per pixel.
    static constexpr size_t kMaxRun = 4096;
    // Strings added from one clear to the next: those from the first code after the end code (258)
    // up to the last of 12 bits.
    static constexpr uint64_t kCodesBeforeClear = 4096 - 258;
    // Room in m_stream for the codes of `pixels` pixels; false when it cannot be had.
    [[nodiscard]] bool ReserveStream(uint64_t pixels);
    void ClearTable();
    // The pages of the tables of Encode, or of EncodeChoice, on the first frame of at least
    // kPopulatedPixels coded so, by the thread that codes it.
    static constexpr uint64_t kPopulatedPixels = 256 * 256;
    void PopulateTables(bool choice, uint64_t pixels);
    // How many strings of other choices the search for the longest string sets aside at most.
    static constexpr int kChoiceBranches = 48;
    // The longest string at pixel `at` that starts with `root`, and its length; with kNear each pixel
    // may also be one of the indices near its own.
    template <bool kNear>
    uint32_t Longest(const uint8_t* first, const uint8_t* second, size_t at, size_t count, uint32_t root,
                     uint32_t roots, size_t& length) const;
    // Per index below `roots`, the others within the bound, nearest first, at most kNearMax.
    void FindNear(const LzwLossy& lossy, uint32_t roots);
    static constexpr int kNearMax = 24;
    [[nodiscard]] bool PutSubBlocks(size_t bytes, std::vector<uint8_t>& out) const;

    LargeBlock m_tables; // holds the tables below
    uint16_t* m_child = nullptr;
    uint16_t* m_runCodes = nullptr; // per value, the code of each run length
    uint32_t* m_used = nullptr;     // slots of the direct index filled since the last clear
    static constexpr int kHashBits = 15;
    static constexpr uint32_t kHashSlots = uint32_t(1) << kHashBits;
    // Codes (up to 4096) shifted by this stay below the table's size.
    static constexpr int kCodeShift = 2;
    uint16_t* m_hash = nullptr; // the strings of Encode, by their shifted codes
    uint32_t* m_keys = nullptr; // per code of Encode, its string's key: the string before it << 8 | pixel
    unsigned m_usedCount = 0;
    bool m_encodePopulated = false;
    bool m_choicePopulated = false;
    std::vector<uint8_t> m_stream; // the packed codes before they are cut into sub-blocks
    uint8_t m_near[256][kNearMax] = {};
    uint8_t m_nearCount[256] = {};
};
