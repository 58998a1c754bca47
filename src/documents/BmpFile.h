#pragma once

#include "documents/FrameDocState.h"
#include "platform/io/Status.h"

#include <cstdint>
#include <string>

// Reading of uncompressed BMP files, shared by the BMP and script documents.

// Reads the file header and the 1064 bytes behind it as they stand (a shorter colour table leaves
// the bytes that follow it in the rest of the table; what lies past the end of a short file is
// zero), with biSizeImage computed. Files this reading would misinterpret are refused: no "BM", an
// info header other than the 40-byte one, compression, an unknown depth, rows stored top-down, an
// empty picture, or pixel rows that the file does not hold.
Status ReadBmpHeaderBlock(const std::string& path, BitmapInfo256& info, uint32_t& pixelOffset);

// The output header's palette and the output palette from a picture just read: its colour table
// for 8 bits per pixel or fewer, else the palette of the document's palette mode.
void TakePicturePalettes(FrameDocState& state, const BitmapInfo256& info);
