/*
 * Writes a picture as a BMP file: file header, info header, colour table and rows, in that order.
 * WritePictureAsBmp works out the row size and the number of colours, then hands over to
 * WriteBmpFile, which goes through an AtomicOutputFile and returns the result of its commit.
 */
#include "output/BmpOutput.h"

#include "platform/io/AtomicOutputFile.h"
#include "platform/io/LittleEndian.h"

namespace {

constexpr uint32_t kFileHeaderBytes = 14;

} // namespace

Status WriteBmpFile(const std::string& path, const BitmapInfoHeader& header, const RgbQuad* palette,
                    const uint8_t* bits, int entries) {
    if (!bits || entries < 0 || entries > kPaletteEntries || (entries != 0 && !palette))
        return Status(StatusCode::Refused, "no picture to write");
    BitmapInfoHeader info = header;
    info.biSize = sizeof(BitmapInfoHeader);
    // In the format 0 stands for the full table of the bit depth, which is what WritePictureAsBmp
    // passes.
    info.biClrUsed = 0;
    const uint32_t tableBytes = uint32_t(entries) * sizeof(RgbQuad);
    const uint32_t offBits = info.biSize + tableBytes + kFileHeaderBytes;

    uint8_t fileHeader[kFileHeaderBytes] = {'B', 'M'};
    PutLE32(fileHeader + 2, offBits + info.biSizeImage);
    // The rows start at 40 + 1024 + 14 = 1078 for 8 bits and at 54 for 24 bits.
    PutLE32(fileHeader + 10, offBits);

    AtomicOutputFile file;
    if (Status status = file.Begin(path); !status)
        return status;
    // A failed write is kept by the file and reported by the commit.
    (void)(file.Write(fileHeader, sizeof fileHeader) && file.Write(&info, sizeof info) &&
           file.Write(palette, tableBytes) && file.Write(bits, info.biSizeImage));
    return file.Commit();
}

Status WritePictureAsBmp(const std::string& path, const BitmapInfo256& info, const uint8_t* bits) {
    BitmapInfoHeader header = info.bmiHeader;
    if (!ComputeSizeImage(header) || header.biSizeImage == 0)
        return Status(StatusCode::Refused, "no picture to write");
    header.biClrImportant = 0;
    // An 8-bit picture gets 256 entries and a 1-bit one gets 2; deeper ones have no table.
    const int entries = header.biBitCount <= 8 ? 1 << header.biBitCount : 0;
    return WriteBmpFile(path, header, info.bmiColors, bits, entries);
}
