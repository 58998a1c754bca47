#pragma once

// Hand-made GIF files: a builder that writes the blocks in file order, and a plain LZW packer whose
// output any GIF decoder reads back as the given pixels.

#include "TestSupport.h"
#include "documents/AppCounters.h"
#include "documents/FrameImage.h"
#include "platform/raster/DibTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gif_test {

// Codes packed least significant bit first, as GIF image data stores them.
class CodePacker {
public:
    CodePacker& Put(unsigned code, unsigned width) {
        m_acc |= uint64_t(code) << m_bits;
        m_bits += width;
        while (m_bits >= 8) {
            m_bytes.push_back(uint8_t(m_acc));
            m_acc >>= 8;
            m_bits -= 8;
        }
        return *this;
    }
    // The bytes, the last one padded with zero bits.
    std::vector<uint8_t> Finish() {
        if (m_bits > 0)
            m_bytes.push_back(uint8_t(m_acc));
        m_acc = 0;
        m_bits = 0;
        return m_bytes;
    }

private:
    std::vector<uint8_t> m_bytes;
    uint64_t m_acc = 0;
    unsigned m_bits = 0;
};

// Every pixel a code of its own at the first code width, with a Clear before the table would
// make the width grow; Clear first, End last.
inline std::vector<uint8_t> PlainLzw(int minCodeSize, const std::vector<uint8_t>& pixels,
                                     bool withEnd = true) {
    const unsigned clear = 1u << minCodeSize;
    const unsigned width = unsigned(minCodeSize) + 1;
    const size_t perClear = clear - 2; // codes after a Clear before the next free code reaches 2 * clear
    CodePacker packer;
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (i % perClear == 0)
            packer.Put(clear, width);
        packer.Put(pixels[i], width);
    }
    if (withEnd)
        packer.Put(clear + 1, width);
    return packer.Finish();
}

// Data bytes cut into sub-blocks of at most chunk bytes, with the zero-length terminator.
inline std::vector<uint8_t> SubBlocks(const std::vector<uint8_t>& data, size_t chunk = 255,
                                      bool terminate = true) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < data.size(); i += chunk) {
        const size_t n = data.size() - i < chunk ? data.size() - i : chunk;
        out.push_back(uint8_t(n));
        out.insert(out.end(), data.begin() + long(i), data.begin() + long(i + n));
    }
    if (terminate)
        out.push_back(0);
    return out;
}

// Colour i of the tables the builder writes: red i, green 255 - i, blue 7 i (mod 256), plus a
// shift that tells tables apart.
inline RgbQuad TableColor(int i, int shift = 0) {
    const int v = i + shift;
    return RgbQuad{uint8_t(v * 7), uint8_t(255 - v), uint8_t(v), 0};
}

struct ImageBlock {
    int left = 0;
    int top = 0;
    int width = 1;
    int height = 1;
    bool interlaced = false;
    int localEntries = 0; // 0: no local colour table; else 2, 4, ... 256 entries of TableColor(i, 100)
    int minCodeSize = 8;
    // Pixels in the order the data holds them (interlaced frames: pass by pass).
    std::vector<uint8_t> pixels;
};

class GifBuilder {
public:
    // "GIF89a", the logical screen descriptor and, when packed bit 7 is set, a global table of
    // 2^(n+1) entries TableColor(i).
    GifBuilder& Screen(int width, int height, uint8_t packed = 0xF7, uint8_t background = 0) {
        for (char c : std::string("GIF89a"))
            b.u8(uint8_t(c));
        b.u16(unsigned(width)).u16(unsigned(height)).u8(packed).u8(background).u8(0);
        if (packed & 0x80)
            Table(2 << (packed & 7), 0);
        return *this;
    }
    GifBuilder& Control(uint8_t packed, unsigned delay = 0, uint8_t transparent = 0) {
        b.u8(0x21).u8(0xF9).u8(4).u8(packed).u16(delay).u8(transparent).u8(0);
        return *this;
    }
    GifBuilder& Comment(const std::string& text) {
        b.u8(0x21).u8(0xFE).raw(SubBlocks(std::vector<uint8_t>(text.begin(), text.end())));
        return *this;
    }
    GifBuilder& Loop() {
        const std::string id = "NETSCAPE2.0";
        b.u8(0x21).u8(0xFF).u8(11).raw(std::vector<uint8_t>(id.begin(), id.end()));
        b.u8(3).u8(1).u16(0).u8(0);
        return *this;
    }
    // Descriptor, local table and data (PlainLzw of the pixels, in sub-blocks).
    GifBuilder& Image(const ImageBlock& image) {
        return ImageWithData(image, SubBlocks(PlainLzw(image.minCodeSize, image.pixels)));
    }
    // Descriptor and local table, then the minimum code size and the given sub-block bytes.
    GifBuilder& ImageWithData(const ImageBlock& image, const std::vector<uint8_t>& subBlocks) {
        uint8_t packed = image.interlaced ? 0x40 : 0;
        int bits = 0;
        while ((2 << bits) < image.localEntries)
            ++bits;
        if (image.localEntries > 0)
            packed |= uint8_t(0x80 | bits);
        b.u8(0x2C).u16(unsigned(image.left)).u16(unsigned(image.top));
        b.u16(unsigned(image.width)).u16(unsigned(image.height)).u8(packed);
        if (image.localEntries > 0)
            Table(image.localEntries, 100);
        b.u8(uint8_t(image.minCodeSize)).raw(subBlocks);
        return *this;
    }
    GifBuilder& Trailer() {
        b.u8(0x3B);
        return *this;
    }
    GifBuilder& Raw(const std::vector<uint8_t>& bytes) {
        b.raw(bytes);
        return *this;
    }
    // Offset of the next block.
    size_t Offset() const { return b.data.size(); }
    const std::vector<uint8_t>& Data() const { return b.data; }

private:
    void Table(int entries, int shift) {
        for (int i = 0; i < entries; ++i) {
            const RgbQuad q = TableColor(i, shift);
            b.u8(q.rgbRed).u8(q.rgbGreen).u8(q.rgbBlue);
        }
    }

    testing_support::Bytes b;
};

struct WalkedImage {
    int minCodeSize = 0;
    std::vector<uint8_t> data; // the sub-blocks' bytes without their lengths
};

// The images of a well-formed file, walked from its blocks.
inline std::vector<WalkedImage> WalkImages(const std::vector<uint8_t>& gif) {
    std::vector<WalkedImage> images;
    size_t p = 13;
    if (gif.size() < p)
        return images;
    if (gif[10] & 0x80)
        p += 3 * (size_t(2) << (gif[10] & 7));
    auto readSubBlocks = [&](std::vector<uint8_t>* data) {
        while (p < gif.size() && gif[p] != 0) {
            const size_t n = gif[p];
            if (data && p + 1 + n <= gif.size())
                data->insert(data->end(), gif.begin() + long(p + 1), gif.begin() + long(p + 1 + n));
            p += n + 1;
        }
        ++p;
    };
    while (p < gif.size()) {
        const uint8_t introducer = gif[p++];
        if (introducer == 0x21) {
            ++p;
            readSubBlocks(nullptr);
        } else if (introducer == 0x2C && p + 9 < gif.size()) {
            const uint8_t packed = gif[p + 8];
            p += 9;
            if (packed & 0x80)
                p += 3 * (size_t(2) << (packed & 7));
            if (p >= gif.size())
                break;
            WalkedImage image;
            image.minCodeSize = gif[p++];
            readSubBlocks(&image.data);
            images.push_back(std::move(image));
        } else {
            break;
        }
    }
    return images;
}

// A folder for the files and what a document is given when it opens.
struct DocFixture {
    testing_support::TempDir dir;
    AppCounters counters;
    testing_support::RecordingPrompt prompt;
    DocumentEnvironment env{counters, prompt};

    std::string Write(const std::vector<uint8_t>& bytes, const std::string& name = "a.gif") {
        const std::string path = dir.File(name);
        testing_support::WriteFileBytes(path, bytes);
        return path;
    }
};

// The pixels of a picture from the top row down, without the row padding.
inline std::vector<uint8_t> FramePixels(const FrameImage& image) {
    LockedFrame frame(image);
    std::vector<uint8_t> out;
    if (!frame)
        return out;
    const BitmapInfoHeader& h = frame.Info()->bmiHeader;
    const size_t rowBytes = size_t(DibRowBytes(h.biWidth, 8));
    for (int y = 0; y < h.biHeight; ++y) {
        const uint8_t* row = frame.Bits() + size_t(h.biHeight - 1 - y) * rowBytes;
        out.insert(out.end(), row, row + h.biWidth);
    }
    return out;
}

inline std::vector<RgbQuad> FrameColors(const FrameImage& image) {
    LockedFrame frame(image);
    if (!frame)
        return {};
    return std::vector<RgbQuad>(frame.Info()->bmiColors, frame.Info()->bmiColors + kPaletteEntries);
}

} // namespace gif_test
