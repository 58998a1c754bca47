#pragma once

#include "platform/io/Status.h"
#include "platform/raster/DibTypes.h"

#include <string>

// Writes a BMP file: the 14-byte file header, the 40-byte info header (colours used 0), `entries`
// palette entries (0 to 256) with their reserved bytes as they are, and biSizeImage bytes of
// bottom-up rows. The target is replaced only by a complete file.
Status WriteBmpFile(const std::string& path, const BitmapInfoHeader& header, const RgbQuad* palette,
                    const uint8_t* bits, int entries);

// Writes a picture as a BMP file as it stands: its size, depth and colour table (2^depth entries
// for the indexed depths, none above 8 bits), colours used and important 0.
Status WritePictureAsBmp(const std::string& path, const BitmapInfo256& info, const uint8_t* bits);
