#pragma once

#include "platform/raster/DibTypes.h"

#include <cstddef>
#include <cstdint>

// The bytes that start and label the blocks of a GIF89a file, and the sizes of its fixed parts:
// shared by the reader and the writer.

constexpr uint8_t kGifExtensionIntroducer = 0x21;
constexpr uint8_t kGifImageSeparator = 0x2C;
constexpr uint8_t kGifTrailer = 0x3B;
constexpr uint8_t kGifGraphicControlLabel = 0xF9;
constexpr uint8_t kGifApplicationLabel = 0xFF;

// The header ("GIF89a") and the logical screen descriptor.
constexpr size_t kGifHeaderBytes = 13;
// A colour table of 256 red, green, blue triples.
constexpr size_t kGifColorTableBytes = 3 * kPaletteEntries;
// The image descriptor behind its separator.
constexpr size_t kGifImageDescriptorBytes = 9;
