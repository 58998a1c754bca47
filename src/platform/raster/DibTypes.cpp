/*
 * Computes row and image sizes in 64 bits, with 0 standing for sizes that are not positive or
 * overflow, and fills in headers from them.
 */
#include "platform/raster/DibTypes.h"

uint64_t DibRowBytes(int64_t width, int bitCount) {
    if (width <= 0 || bitCount <= 0)
        return 0;
    // Rounds the bits up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, 3 words, 12
    // bytes.
    return ((uint64_t(bitCount) * uint64_t(width) + 31) / 32) * 4;
}

uint64_t DibImageSize(int64_t width, int64_t height, int bitCount) {
    if (height <= 0)
        return 0;
    const uint64_t rowBytes = DibRowBytes(width, bitCount);
    // Dividing first keeps the product below from wrapping.
    if (rowBytes == 0 || uint64_t(height) > UINT64_MAX / rowBytes)
        return 0;
    return rowBytes * uint64_t(height);
}

void PresetHeader(BitmapInfoHeader& header) {
    header = BitmapInfoHeader{};
}

bool ComputeSizeImage(BitmapInfoHeader& header) {
    const uint64_t size = DibImageSize(header.biWidth, header.biHeight, header.biBitCount);
    // A size of 0 passes as success.
    if (size > UINT32_MAX) {
        header.biSizeImage = 0;
        return false;
    }
    header.biSizeImage = uint32_t(size);
    return true;
}

bool IsSupportedBitCount(int bitCount) {
    switch (bitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        return true;
    default:
        return false;
    }
}
