#include "output/LzwEncoder.h"

#include "platform/io/CheckedAlloc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

namespace {

constexpr uint32_t kClearCode = 256;
constexpr uint32_t kEndCode = 257;
constexpr uint32_t kFirstCode = 258;
constexpr int kFirstWidth = 9;
constexpr int kWidthLimit = 13;
constexpr size_t kSubBlockBytes = 255;
// Choice coding: how many codes make a window in which a full table is judged, and how much worse
// than while it filled it may code before it is cleared.
constexpr uint64_t kFullTableWindow = 100;
constexpr double kFullTableSlack = 1.15;

// Codes of at most 12 bits into bytes, least significant bit first. Every code stores the whole
// accumulator and moves on by the bytes completed, so there is no branch on how many bits are
// pending (fewer than 8 between codes); the buffer needs eight bytes of room behind its end.
class BitPacker {
public:
    explicit BitPacker(uint8_t* out) : m_out(out), m_start(out) {}

    void Put(uint32_t code, int width) {
        m_bits |= uint64_t(code) << m_count;
        m_count += width;
        std::memcpy(m_out, &m_bits, sizeof m_bits); // little-endian: the lowest byte first
        m_out += m_count >> 3;
        m_bits >>= m_count & ~7;
        m_count &= 7;
    }
    // One more byte holding the 0 to 7 bits left (zero-filled).
    size_t Flush() {
        *m_out++ = uint8_t(m_bits);
        m_bits = 0;
        m_count = 0;
        return size_t(m_out - m_start);
    }

private:
    uint8_t* m_out;
    uint8_t* m_start;
    uint64_t m_bits = 0;
    int m_count = 0;
};

// How many of the first `count` bytes equal `value`, eight at a time.
inline size_t RunOf(const uint8_t* p, size_t count, uint8_t value) {
    const uint64_t pattern = uint64_t(value) * 0x0101010101010101u;
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (const uint64_t diff = word ^ pattern)
            return i + size_t(__builtin_ctzll(diff) / 8);
    }
    while (i < count && p[i] == value)
        ++i;
    return i;
}

// Makes the compiler forget how `value` was made, so that an address it is part of is made again
// where it is used: the search then loads its slot without first putting the slot's address aside
// for the store here, a cycle less on the step from one code to the next.
inline void KeepApart(uint32_t& value) {
#if defined(__GNUC__)
    asm("" : "+r"(value));
#else
    (void)value;
#endif
}

// Each pixel value's part of its slot number, spread over the table's 15 bits.
constexpr int kPixelHashBits = 15;
struct PixelHash {
    uint16_t of[256];
    constexpr PixelHash() : of() {
        for (uint32_t p = 0; p < 256; ++p)
            of[p] = uint16_t((p * 0x9E3779B1u) >> (32 - kPixelHashBits));
    }
};
inline constexpr PixelHash kPixelHash{};

// Each value's longest run in a table just cleared: the value itself, its root (its code shifted up
// as the table holds codes).
inline void StartRuns(uint16_t (&longest)[256], uint16_t (&tail)[256], int codeShift) {
    for (unsigned v = 0; v < 256; ++v) {
        longest[v] = 1;
        tail[v] = uint16_t(v << codeShift);
    }
}

// Empties the slots of the direct index filled since the last clear.
inline void EmptySlots(uint16_t* child, const uint32_t* used, unsigned count) {
    for (unsigned i = 0; i < count; ++i)
        child[used[i]] = 0;
}

} // namespace

LzwEncoder::LzwEncoder() = default;
LzwEncoder::~LzwEncoder() = default;

namespace {

// The tables in one block, in the order of their bytes: those of Encode, then those of EncodeChoice
// (its filled slots, then its direct index).
constexpr size_t kRunBytes = 256 * 4096 * sizeof(uint16_t);
constexpr size_t kHashBytes = (size_t(1) << 15) * sizeof(uint16_t);
constexpr size_t kKeyBytes = (4096 + 1) * sizeof(uint32_t);
constexpr size_t kUsedBytes = 4096 * sizeof(uint32_t);
constexpr size_t kChildBytes = 4096 * 256 * sizeof(uint16_t);
constexpr size_t kHashAt = kRunBytes;
constexpr size_t kKeysAt = kHashAt + kHashBytes;
constexpr size_t kUsedAt = kKeysAt + kKeyBytes;
constexpr size_t kChildAt = kUsedAt + kUsedBytes;

} // namespace

bool LzwEncoder::Allocate() {
    if (m_child)
        return true;
    static_assert(kHashBytes == kHashSlots * sizeof(uint16_t));
    // Nothing is touched yet: each table gets its pages when it is first used, by the thread that
    // encodes with it.
    if (!m_tables.Allocate(kChildAt + kChildBytes))
        return false;
    m_runCodes = reinterpret_cast<uint16_t*>(m_tables.Data());
    m_hash = reinterpret_cast<uint16_t*>(m_tables.Data() + kHashAt);
    m_keys = reinterpret_cast<uint32_t*>(m_tables.Data() + kKeysAt);
    m_used = reinterpret_cast<uint32_t*>(m_tables.Data() + kUsedAt);
    m_child = reinterpret_cast<uint16_t*>(m_tables.Data() + kChildAt);
    m_usedCount = 0;
    return true;
}

void LzwEncoder::PopulateTables(bool choice, uint64_t pixels) {
    // A small picture touches few of the tables' pages: they come as they are touched, which costs
    // far less than having the megabytes of them at once (a save of a 64 x 64 GIF spent half of its
    // time on that).
    const bool whole = pixels >= kPopulatedPixels;
    if (choice && !m_choicePopulated && whole) {
        m_tables.Populate(kUsedAt, kChildAt + kChildBytes - kUsedAt);
        m_choicePopulated = true;
    }
    if (!choice && !m_encodePopulated && whole) {
        m_tables.Populate(0, kUsedAt);
        m_encodePopulated = true;
    }
}

bool LzwEncoder::ReserveStream(uint64_t pixels) {
    static_assert(kCodesBeforeClear == (uint32_t(1) << (kWidthLimit - 1)) - kFirstCode);
    // At most one code per pixel, a clear code every kCodesBeforeClear codes, the first clear and the
    // end: 12 bits each, plus the 8-byte stores of the packer.
    const uint64_t codes = pixels + pixels / kCodesBeforeClear + 4;
    const size_t bound = size_t((codes * 12 + 7) / 8 + 16);
    if (m_stream.size() >= bound)
        return true;
    m_stream.clear();
    return TryResize(m_stream, bound);
}

void LzwEncoder::ClearTable() {
    EmptySlots(m_child, m_used, m_usedCount);
    m_usedCount = 0;
}

bool LzwEncoder::Encode(const uint8_t* topRow, ptrdiff_t stride, int width, int height,
                        std::vector<uint8_t>& out) {
    const bool hasPixels = topRow && width > 0 && height > 0 && m_child;
    const uint64_t pixels = hasPixels ? uint64_t(width) * uint64_t(height) : 0;
    if (hasPixels)
        PopulateTables(false, pixels);
    if (!ReserveStream(pixels))
        return false;
    BitPacker packer(m_stream.data());
    int codeWidth = kFirstWidth;
    packer.Put(kClearCode, codeWidth);

    if (hasPixels) {
        ClearTable();
        uint16_t* const runCodes = m_runCodes;
        uint16_t* const hash = m_hash;
        uint32_t* const keys = m_keys;
        uint32_t nextCode = kFirstCode;
        uint32_t widthLimit = uint32_t(1) << codeWidth;
        std::memset(hash, 0, kHashSlots * sizeof(uint16_t));
        // Kept in locals, which the stores into the table cannot touch.
        uint16_t longestRun[256], runTail[256];
        StartRuns(longestRun, runTail, kCodeShift);

        // The string being followed, by its code shifted up to its place in a slot's number: the
        // table holds codes so, and the step from one string to the next is an exclusive or and a
        // load.
        uint32_t current = uint32_t(topRow[0]) << kCodeShift;
        const uint8_t* px = topRow + 1;
        for (int y = 0; y < height; ++y) {
            const uint8_t* const row = topRow + ptrdiff_t(y) * stride;
            const uint8_t* const end = row + width;
            if (y > 0)
                px = row;
            while (px < end) {
                uint32_t p, key, at, e;
                // Along the strings the table holds, for as long as it holds them.
                for (;;) {
                    p = *px++;
                    key = (current << (8 - kCodeShift)) | p;
                    static_assert(kPixelHashBits == kHashBits && (4096u << kCodeShift) < kHashSlots);
                    at = current ^ kPixelHash.of[p];
                    e = hash[at];
                    if (e == 0) [[unlikely]]
                        break;
                    if (keys[e >> kCodeShift] != key) [[unlikely]] {
                        do {
                            at = (at + 1) & (kHashSlots - 1);
                            e = hash[at];
                        } while (e != 0 && keys[e >> kCodeShift] != key);
                        if (e == 0)
                            break;
                    }
                    current = e;
                    if (px == end) [[unlikely]]
                        break;
                }
                if (e != 0)
                    break;
                packer.Put(current >> kCodeShift, codeWidth);
                KeepApart(at);
                hash[at] = uint16_t(nextCode << kCodeShift);
                keys[nextCode] = key;
                // The longest run of p in the table followed by one more p is a longer run.
                if (current == runTail[p]) {
                    uint16_t& longest = longestRun[p];
                    runCodes[p * kMaxRun + longest + 1] = uint16_t(nextCode);
                    ++longest;
                    runTail[p] = uint16_t(nextCode << kCodeShift);
                }
                if (nextCode >= widthLimit) [[unlikely]] {
                    ++codeWidth;
                    widthLimit <<= 1;
                    if (codeWidth == kWidthLimit) {
                        packer.Put(kClearCode, kWidthLimit - 1);
                        std::memset(hash, 0, kHashSlots * sizeof(uint16_t));
                        StartRuns(longestRun, runTail, kCodeShift);
                        codeWidth = kFirstWidth;
                        widthLimit = uint32_t(1) << codeWidth;
                        nextCode = kFirstCode - 1;
                    }
                }
                ++nextCode;
                current = p << kCodeShift;
                // A long run of p ahead: as far as the table holds it, in one step. The lookups it
                // saves would each have found the next longer run.
                uint64_t ahead8;
                if (end - px >= 8 && (std::memcpy(&ahead8, px, 8), ahead8 == p * 0x0101010101010101u)) {
                    const uint32_t ahead = uint32_t(RunOf(px, size_t(end - px), uint8_t(p)));
                    const uint32_t held = uint32_t(longestRun[p]) - 1;
                    const uint32_t step = ahead < held ? ahead : held;
                    // A run of one is p itself, as current holds: that slot is never filled, so
                    // the table's pages of the values that make no longer run are not touched.
                    px += step;
                    if (step)
                        current = uint32_t(runCodes[p * kMaxRun + 1 + step]) << kCodeShift;
                }
            }
        }
        packer.Put(current >> kCodeShift, codeWidth);
    }
    packer.Put(kEndCode, codeWidth);
    return PutSubBlocks(packer.Flush(), out);
}

bool LzwEncoder::PutSubBlocks(size_t bytes, std::vector<uint8_t>& out) const {
    const size_t start = out.size();
    if (!TryResize(out, start + bytes + (bytes + kSubBlockBytes - 1) / kSubBlockBytes))
        return false;
    uint8_t* dst = out.data() + start;
    for (size_t done = 0; done < bytes;) {
        const size_t n = bytes - done < kSubBlockBytes ? bytes - done : kSubBlockBytes;
        *dst++ = uint8_t(n);
        std::memcpy(dst, m_stream.data() + done, n);
        dst += n;
        done += n;
    }
    return true;
}

template <bool kNear>
uint32_t LzwEncoder::Longest(const uint8_t* first, const uint8_t* second, size_t at, size_t count,
                             uint32_t root, uint32_t roots, size_t& length) const {
    // Depth first over the strings that the choices allow, a pixel without a choice followed without
    // branching. Where both choices have a string the first is followed and the second set aside to
    // be tried later, up to a budget; past it only the first is followed. With kNear each pixel's near
    // indices come after its one or two: the first string the table holds is followed and the next
    // set aside.
    struct Branch {
        uint32_t code;
        size_t length;
    };
    Branch pending[kChoiceBranches];
    int pendingCount = 0, budget = kChoiceBranches - 1;
    const uint16_t* const child = m_child;
    const size_t left = count - at;
    if (!kNear && first == second) {
        // No choices: the longest string is the one path through the table.
        uint32_t code = root;
        size_t n = 1;
        for (const uint8_t* p = first + at; n < left; ++n) {
            const uint32_t via = child[(code << 8) | p[n]];
            if (via == 0)
                break;
            code = via;
        }
        length = n;
        return code;
    }
    uint32_t best = root;
    size_t bestLength = 1;
    pending[pendingCount++] = Branch{root, 1};
    while (pendingCount > 0) {
        const Branch branch = pending[--pendingCount];
        uint32_t code = branch.code;
        size_t n = branch.length;
        for (; n < left; ++n) {
            uint32_t a = first[at + n];
            uint32_t b = second[at + n];
            if (a >= roots)
                a = b;
            if (b >= roots)
                b = a;
            const uint32_t viaA = child[(code << 8) | a];
            if (!kNear && a == b) {
                if (viaA == 0)
                    break;
                code = viaA;
                continue;
            }
            uint32_t via = viaA, spare = 0;
            if (b != a) {
                const uint32_t viaB = child[(code << 8) | b];
                if (via == 0)
                    via = viaB;
                else
                    spare = viaB;
            }
            if constexpr (kNear) {
                // The near ones while no string is found yet or one more may still be set aside.
                for (const uint32_t own : {a, b}) {
                    if (via != 0 && (spare != 0 || budget == 0))
                        break;
                    const uint8_t* const near = m_near[own];
                    for (int i = 0, k = m_nearCount[own]; i < k && (via == 0 || spare == 0); ++i) {
                        if (const uint32_t c = child[(code << 8) | near[i]]; c == 0)
                            continue;
                        else if (via == 0)
                            via = c;
                        else if (c != via)
                            spare = c;
                    }
                    if (b == a)
                        break;
                }
            }
            if (via == 0)
                break;
            if (spare != 0 && budget > 0) {
                --budget;
                pending[pendingCount++] = Branch{spare, n + 1};
            }
            code = via;
        }
        if (n > bestLength) {
            best = code;
            bestLength = n;
            if (n == left)
                break;
        }
    }
    length = bestLength;
    return best;
}

void LzwEncoder::FindNear(const LzwLossy& lossy, uint32_t roots) {
    const int64_t limit = int64_t(lossy.bound) * lossy.bound;
    struct Near {
        int64_t distance;
        uint32_t index;
    };
    Near found[256];
    for (uint32_t v = 0; v < roots; ++v) {
        int count = 0;
        if (int(v) != lossy.transparent) {
            const RgbQuad& own = lossy.colors[v];
            for (uint32_t j = 0; j < roots; ++j) {
                if (j == v || int(j) == lossy.transparent)
                    continue;
                const RgbQuad& other = lossy.colors[j];
                const int dr = int(own.rgbRed) - other.rgbRed, dg = int(own.rgbGreen) - other.rgbGreen,
                          db = int(own.rgbBlue) - other.rgbBlue;
                const int64_t distance = int64_t(dr) * dr + int64_t(dg) * dg + int64_t(db) * db;
                if (distance <= limit)
                    found[count++] = Near{distance, j};
            }
            const int kept = std::min(count, kNearMax);
            std::partial_sort(found, found + kept, found + count, [](const Near& x, const Near& y) {
                return x.distance != y.distance ? x.distance < y.distance : x.index < y.index;
            });
            count = kept;
        }
        m_nearCount[v] = uint8_t(count);
        for (int i = 0; i < count; ++i)
            m_near[v][i] = uint8_t(found[i].index);
    }
}

bool LzwEncoder::EncodeChoice(const uint8_t* first, const uint8_t* second, size_t count, int minCodeSize,
                              std::vector<uint8_t>& out, const LzwLossy* lossy) {
    const bool hasPixels = first && second && count > 0 && m_child;
    const uint64_t pixels = hasPixels ? count : 0;
    if (hasPixels)
        PopulateTables(true, pixels);
    // Clear codes come no more often than in Encode.
    if (!ReserveStream(pixels))
        return false;
    const uint32_t roots = uint32_t(1) << minCodeSize;
    const bool near = hasPixels && lossy && lossy->colors && lossy->bound > 0;
    if (near)
        FindNear(*lossy, roots);
    const uint32_t clearCode = roots, endCode = roots + 1, firstCode = roots + 2;
    const uint32_t tableEnd = uint32_t(1) << (kWidthLimit - 1);
    BitPacker packer(m_stream.data());
    int codeWidth = minCodeSize + 1;
    packer.Put(clearCode, codeWidth);

    if (hasPixels) {
        ClearTable();
        uint16_t* const child = m_child;
        uint32_t* const used = m_used;
        uint32_t nextCode = firstCode;
        uint32_t widthLimit = uint32_t(1) << codeWidth;
        uint32_t current = 0, root = 0;
        size_t length = 0;
        // The longest string at `at` over both roots, its first pixel in `root`. With `linked` the
        // entry added before it is `current` followed by its first pixel, which it may use already.
        auto next = [&](size_t at, bool linked) {
            uint32_t a = first[at], b = second[at];
            if (a >= roots)
                a = b;
            if (b >= roots)
                b = a;
            auto from = [&](uint32_t r, size_t& n) {
                if (linked)
                    child[(current << 8) | r] = uint16_t(nextCode);
                const uint32_t via = near ? Longest<true>(first, second, at, count, r, roots, n)
                                          : Longest<false>(first, second, at, count, r, roots, n);
                if (linked)
                    child[(current << 8) | r] = 0;
                return via;
            };
            root = a;
            uint32_t code = from(a, length);
            if (b != a) {
                size_t n = 0;
                const uint32_t via = from(b, n);
                if (n > length) {
                    root = b;
                    code = via;
                    length = n;
                }
            }
            return code;
        };
        current = next(0, false);
        size_t at = length;
        // A full table is kept for as long as it codes at least about as many pixels per bit as it
        // did on average while it filled: every window of codes that does worse clears it.
        bool full = false;
        uint64_t bits = 0, tableBits = 0, windowBits = 0;
        size_t tableAt = 0, windowAt = 0;
        double filled = 0;
        while (at < count) {
            packer.Put(current, codeWidth);
            bits += uint64_t(codeWidth);
            bool cleared = false;
            if (full && bits - windowBits >= kFullTableWindow * 12) {
                const double ratio = double(at - windowAt) / double(bits - windowBits);
                if (ratio * kFullTableSlack < filled) {
                    packer.Put(clearCode, codeWidth);
                    bits += uint64_t(codeWidth);
                    ClearTable();
                    codeWidth = minCodeSize + 1;
                    widthLimit = uint32_t(1) << codeWidth;
                    nextCode = firstCode;
                    full = false;
                    cleared = true;
                    tableAt = at;
                    tableBits = bits;
                }
                windowAt = at;
                windowBits = bits;
            }
            // The entry added now is `current` followed by the next string's first pixel (none when
            // the table is full or after a clear).
            const bool adds = !full && !cleared;
            const uint32_t code = next(at, adds);
            if (adds) {
                const uint32_t slot = (current << 8) | root;
                child[slot] = uint16_t(nextCode);
                used[m_usedCount++] = slot;
                if (nextCode >= widthLimit) {
                    ++codeWidth;
                    widthLimit <<= 1;
                }
                if (++nextCode == tableEnd) {
                    full = true;
                    windowAt = at + length;
                    windowBits = bits + uint64_t(codeWidth);
                    filled = double(windowAt - tableAt) / double(windowBits - tableBits);
                }
            }
            current = code;
            at += length;
        }
        packer.Put(current, codeWidth);
    }
    packer.Put(endCode, codeWidth);
    return PutSubBlocks(packer.Flush(), out);
}
