/*
 * Puts out the file header, info header, colour table and pixel rows in that order. The info
 * header is a copy, so the caller's stays unchanged, and a picture without image bytes is refused
 * before the target is touched.
 */
#include "output/BmpWriter.h"

#include "platform/io/AtomicOutputFile.h"
#include "platform/io/LittleEndian.h"

#include <cstring>

Status WritePictureAsBmp(const std::string& path, const BitmapInfo256& info, const uint8_t* bits) {
    BitmapInfoHeader header = info.bmiHeader;
    if (!ComputeSizeImage(header) || header.biSizeImage == 0)
        return Status(StatusCode::Refused, "no picture to write");
    header.biClrUsed = 0;
    header.biClrImportant = 0;
    // An entry takes four bytes: 8 bits give 4 << 8 = 1024, so the pixels start at 14 + 40 + 1024
    // = 1078.
    const uint32_t tableBytes = header.biBitCount <= 8 ? (4u << header.biBitCount) : 0;
    const uint32_t offBits = 14 + 40 + tableBytes;

    uint8_t fileHeader[14] = {'B', 'M'};
    PutLE32(fileHeader + 2, offBits + header.biSizeImage);
    PutLE32(fileHeader + 10, offBits);

    AtomicOutputFile file;
    if (Status status = file.Begin(path); !status)
        return status;
    (void)(file.Write(fileHeader, sizeof fileHeader) && file.Write(&header, sizeof header) &&
           file.Write(info.bmiColors, tableBytes) && file.Write(bits, header.biSizeImage));
    return file.Commit();
}
