#pragma once

#include "platform/io/Status.h"
#include "platform/raster/DibTypes.h"

#include <string>

// Writes a BMP file: the 14-byte file header, the 40-byte info header (colours used 0), `entries`
// palette entries (0 for full colour, 256 for 256 colours) with their reserved bytes as they are, and
// biSizeImage bytes of bottom-up rows. The target is replaced only by a complete file.
Status WriteBmpFile(const std::string& path, const BitmapInfoHeader& header, const RgbQuad* palette,
                    const uint8_t* bits, int entries);
