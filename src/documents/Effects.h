#pragma once

#include "platform/raster/DibSurface.h"

#include <cstdint>

// The two picture effects of the display and of every output picture, applied in place. Glass comes
// before inversion when both are on.

// With FDF_GLASS set and a picture of 8 bits or more: every whole tile x tile square, counted from
// the top-left corner, is turned by 180 degrees. A horizontal pass mirrors each whole tile's columns
// in every row (the right margin stays); a vertical pass mirrors the rows within each whole band of
// tile rows (the bottom margin stays), each row in full, so the right margin is mirrored vertically
// and the bottom margin horizontally. Anything else changes nothing.
void ApplyGlass(const BitmapInfoHeader& header, uint8_t* bits, uint32_t flags, int tile);

// With FDF_INVERT set: for 8 bits or fewer the first 2^depth entries of the header's colour table
// get the complement of red, green and blue (reserved kept), and the table is given to the surface
// holding the picture (when there is one); deeper pictures get every byte of their pixel data
// complemented. Without the flag nothing changes.
void ApplyInvert(BitmapInfo256& header, uint8_t* bits, uint32_t flags, DibSurface* surface);
