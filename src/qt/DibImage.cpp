/*
 * Copies a packed picture row by row into a QImage that owns its pixels, so the result no longer
 * needs the source's memory. The bit count picks the QImage format first and the row conversion
 * later. The two choices must agree, since each conversion writes a fixed number of bytes a pixel
 * into rows sized for that format.
 */
#include "qt/DibImage.h"

#include "platform/raster/PixelAccess.h"

#include <QList>

#include <cstring>

namespace {

// Writes one index byte a pixel, as Format_Indexed8 needs: ten 4-bit pixels, packed in five bytes,
// become ten bytes.
template <int Bits>
void ExpandIndexedRow(const uint8_t* src, uchar* dst, int width) {
    for (int x = 0; x < width; ++x)
        dst[x] = uchar(pixel::Read<Bits>(src, x));
}

void WidenRow16(const uint8_t* src, uchar* dst, int width) {
    auto* out = reinterpret_cast<QRgb*>(dst);
    for (int x = 0; x < width; ++x) {
        const ColorRef c = pixel::Read<16>(src, x);
        out[x] = qRgb(RedOf(c), GreenOf(c), BlueOf(c));
    }
}

QImage::Format FormatFor(int bitCount) {
    switch (bitCount) {
    case 24:
        return QImage::Format_BGR888;
    case 16:
    case 32:
        return QImage::Format_RGB32;
    default:
        return QImage::Format_Indexed8;
    }
}

} // namespace

QImage ImageFromDib(const DibSource& source) {
    if (!source.header || !source.bits || !source.Valid())
        return {};
    const int width = source.Width();
    const int height = source.Height();
    const int bitCount = source.BitCount();
    QImage image(width, height, FormatFor(bitCount));
    if (image.isNull())
        return {};
    if (pixel::IsIndexed(bitCount)) {
        // 2, 16 or 256 entries for 1, 4 or 8 bits, so that each index a row can hold has a colour;
        // source.colors must hold that many.
        const int entries = 1 << bitCount;
        QList<QRgb> table(entries);
        for (int i = 0; i < entries; ++i)
            table[i] = qRgb(source.colors[i].rgbRed, source.colors[i].rgbGreen, source.colors[i].rgbBlue);
        image.setColorTable(table);
    }
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = source.Row(y);
        uchar* dst = image.scanLine(y);
        switch (bitCount) {
        case 1:
            ExpandIndexedRow<1>(src, dst, width);
            break;
        case 4:
            ExpandIndexedRow<4>(src, dst, width);
            break;
        case 8:
            // Copies the pixels alone: padding at the end of a row is not part of the picture.
            std::memcpy(dst, src, size_t(width));
            break;
        case 16:
            WidenRow16(src, dst, width);
            break;
        case 24:
            std::memcpy(dst, src, size_t(width) * 3);
            break;
        default:
            // Blue, green, red, unused is RGB32 on a little-endian machine; the unused byte becomes opaque.
            for (int x = 0; x < width; ++x)
                reinterpret_cast<QRgb*>(dst)[x] = 0xFF000000u | (uint32_t(src[4 * x + 2]) << 16) |
                                                  (uint32_t(src[4 * x + 1]) << 8) | src[4 * x];
            break;
        }
    }
    return image;
}
