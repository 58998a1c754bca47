#pragma once

// Frame files and scripts made at test time for the script document tests.

#include "documents/FrameImage.h"
#include "output/BmpOutput.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace pino_test {

// Opening a script makes its folder the current directory; a test puts the old one back.
class CurrentDirectoryGuard {
public:
    CurrentDirectoryGuard() : m_path(std::filesystem::current_path(m_error)) {}
    ~CurrentDirectoryGuard() {
        if (!m_error)
            std::filesystem::current_path(m_path, m_error);
    }
    CurrentDirectoryGuard(const CurrentDirectoryGuard&) = delete;
    CurrentDirectoryGuard& operator=(const CurrentDirectoryGuard&) = delete;

private:
    std::error_code m_error;
    std::filesystem::path m_path;
};

// Palette entry i of every test picture.
inline RgbQuad EntryOf(int i) {
    return RgbQuad{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 0};
}

// An 8-bit BMP file written by the program's own writer; pixel (x, y), counted from the top-left,
// is index(x, y).
inline void WriteIndexedBmp(const std::string& path, int width, int height,
                            const std::function<uint8_t(int, int)>& index) {
    BitmapInfo256 info;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biBitCount = 8;
    ASSERT_TRUE(ComputeSizeImage(info.bmiHeader));
    for (int i = 0; i < 256; ++i)
        info.bmiColors[i] = EntryOf(i);
    const size_t stride = size_t(DibRowBytes(width, 8));
    std::vector<uint8_t> bits(stride * size_t(height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bits[size_t(height - 1 - y) * stride + size_t(x)] = index(x, y);
    ASSERT_TRUE(WritePictureAsBmp(path, info, bits.data()));
}

// A picture filled with one index.
inline void WriteFlatBmp(const std::string& path, uint8_t value, int width = 4, int height = 3) {
    WriteIndexedBmp(path, width, height, [value](int, int) { return value; });
}

// The pixel rows of the document's current picture.
inline std::vector<uint8_t> PictureBits(const FrameImage& image) {
    LockedFrame frame(image);
    if (!frame)
        return {};
    return std::vector<uint8_t>(frame.Bits(), frame.Bits() + frame.Info()->bmiHeader.biSizeImage);
}

// The first pixel of the picture's bottom row: which flat picture is shown.
inline int ShownIndex(const FrameImage& image) {
    const std::vector<uint8_t> bits = PictureBits(image);
    return bits.empty() ? -1 : bits[0];
}

} // namespace pino_test
