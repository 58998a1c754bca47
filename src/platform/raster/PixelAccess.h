/*
 * The Bits argument picks the layout at compile time, so no depth is tested per pixel. Read and
 * Write share one layout for each depth, and neither checks bounds: x must lie within the row.
 */
#pragma once

#include "platform/raster/DibTypes.h"

// Reading and writing single pixels of one row, by depth. Indexed depths read and write indices;
// 16, 24 and 32 bits read and write colours as ColorRef.

namespace pixel {

inline constexpr bool IsIndexed(int bitCount) {
    return bitCount <= 8;
}

// The top bits are repeated below so that the range is filled: 31 becomes 255 and 16 becomes 132.
inline uint8_t Widen5(unsigned v) {
    return uint8_t((v << 3) | (v >> 2));
}

template <int Bits>
inline uint32_t Read(const uint8_t* row, int x) {
    if constexpr (Bits == 1) {
        // The leftmost pixel is the top bit: x = 10 is bit 5 of byte 1.
        return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    } else if constexpr (Bits == 4) {
        return (x & 1) ? (row[x >> 1] & 0x0Fu) : (row[x >> 1] >> 4);
    } else if constexpr (Bits == 8) {
        return row[x];
    } else if constexpr (Bits == 16) {
        const unsigned v = unsigned(row[2 * x]) | (unsigned(row[2 * x + 1]) << 8);
        // Five bits a channel with red highest; bit 15 is ignored.
        return MakeColorRef(Widen5((v >> 10) & 31), Widen5((v >> 5) & 31), Widen5(v & 31));
    } else if constexpr (Bits == 24) {
        const uint8_t* p = row + 3 * x;
        return MakeColorRef(p[2], p[1], p[0]);
    } else {
        const uint8_t* p = row + 4 * x;
        return MakeColorRef(p[2], p[1], p[0]);
    }
}

template <int Bits>
inline void Write(uint8_t* row, int x, uint32_t value) {
    if constexpr (Bits == 1) {
        const uint8_t mask = uint8_t(0x80u >> (x & 7));
        // Any value but 0 sets the bit, and the other seven pixels stay.
        row[x >> 3] = uint8_t((row[x >> 3] & ~mask) | (value ? mask : 0));
    } else if constexpr (Bits == 4) {
        uint8_t& b = row[x >> 1];
        b = (x & 1) ? uint8_t((b & 0xF0) | (value & 0x0F)) : uint8_t((b & 0x0F) | ((value & 0x0F) << 4));
    } else if constexpr (Bits == 8) {
        row[x] = uint8_t(value);
    } else if constexpr (Bits == 16) {
        // The low three bits are lost: 100 is stored as 12 and reads back as 99.
        const unsigned v = ((RedOf(value) >> 3) << 10) | ((GreenOf(value) >> 3) << 5) | (BlueOf(value) >> 3);
        row[2 * x] = uint8_t(v);
        row[2 * x + 1] = uint8_t(v >> 8);
    } else if constexpr (Bits == 24) {
        uint8_t* p = row + 3 * x;
        p[0] = BlueOf(value);
        p[1] = GreenOf(value);
        p[2] = RedOf(value);
    } else {
        uint8_t* p = row + 4 * x;
        p[0] = BlueOf(value);
        p[1] = GreenOf(value);
        p[2] = RedOf(value);
        // The fourth byte is cleared, whatever it held.
        p[3] = 0;
    }
}

inline ColorRef ColorOf(const RgbQuad& q) {
    return MakeColorRef(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

} // namespace pixel
