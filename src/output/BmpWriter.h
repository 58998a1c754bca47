#pragma once

#include "platform/io/Status.h"
#include "platform/raster/DibTypes.h"

#include <string>

// Writes a picture as a BMP file as it stands: its size, depth and colour table (2^depth entries
// for the indexed depths, none above 8 bits). The target is replaced only by a complete file.
Status WritePictureAsBmp(const std::string& path, const BitmapInfo256& info, const uint8_t* bits);
