#pragma once

#include "platform/raster/DibSurface.h"
#include "platform/raster/MovableMemory.h"

// One picture: a 1064-byte header block (info header and 256-entry colour table) and the pixel
// rows, bottom-up, each padded to four bytes.
struct FrameImage {
    HMOVABLE hHeader = nullptr;
    HMOVABLE hBits = nullptr;

    void Free() {
        BlockFree(hHeader);
        BlockFree(hBits);
        hHeader = nullptr;
        hBits = nullptr;
    }
};

// Both blocks of a picture locked for the life of the object.
class LockedFrame {
public:
    explicit LockedFrame(const FrameImage& image) : m_header(image.hHeader), m_bits(image.hBits) {}
    explicit operator bool() const {
        return m_header && m_bits && BlockSize(m_bits.Handle()) >= m_header->bmiHeader.biSizeImage;
    }
    BitmapInfo256* Info() const { return m_header.get(); }
    uint8_t* Bits() const { return m_bits.get(); }
    DibSource Source() const { return DibSource::FromBlock(m_header.get(), m_bits.get()); }

private:
    BlockLocker<BitmapInfo256> m_header;
    BlockLocker<uint8_t> m_bits;
};
