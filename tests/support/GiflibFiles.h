/*
 * Reads a GIF file into plain structures and writes one from them, with giflib doing the decoding
 * and encoding. ReadWithGiflib copies everything out before it closes the file, so its result
 * holds no giflib memory, and RgbOf turns a frame of that result into colours. WriteWithGiflib
 * goes the other way from its own frame type. Failures come back as a flag, and from the reader
 * also with an error text.
 */
#pragma once

// GIF files read and written by giflib: the independent decoder and encoder that the output tests
// check the writer against.

#include "platform/raster/DibTypes.h"

#include <gif_lib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testing_support {

struct GiflibFrame {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool localTable = false;
    int localEntries = 0; // 0 without a local colour table
    bool interlaced = false;
    std::vector<RgbQuad> colors; // the table the frame uses, local or global
    std::vector<uint8_t> pixels; // width * height indices, top row first
    // The default of -1 can't be a byte's value, so a test can tell a missing extension from a
    // packed byte of 0. Delay and transparent mean something only when this is not -1.
    int controlPacked = -1;      // packed byte of the graphic control extension, -1 without one
    int delay = 0;
    int transparent = 0;
};

// When ok is false, error holds giflib's text and the other fields keep their defaults.
struct GiflibFile {
    bool ok = false;
    std::string error;
    int screenWidth = 0;
    int screenHeight = 0;
    int background = 0;
    int globalEntries = 0;
    int loopCount = -1; // -1 without a loop block
    std::vector<RgbQuad> globalColors;
    std::vector<GiflibFrame> frames;
};

// A null map gives an empty list. RgbQuad holds blue first, so the order of giflib's red, green
// and blue is turned round here.
inline std::vector<RgbQuad> GiflibColors(const ColorMapObject* map) {
    std::vector<RgbQuad> colors;
    if (map) {
        for (int i = 0; i < map->ColorCount; ++i)
            colors.push_back(RgbQuad{map->Colors[i].Blue, map->Colors[i].Green, map->Colors[i].Red, 0});
    }
    return colors;
}

inline GiflibFile ReadWithGiflib(const std::string& path) {
    GiflibFile result;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) {
        result.error = GifErrorString(error);
        return result;
    }
    // Reads the whole file into memory, with the rows of interlaced images put back in order from
    // the top.
    if (DGifSlurp(gif) != GIF_OK) {
        // The error has to be fetched before the close, which frees gif.
        result.error = GifErrorString(gif->Error);
        DGifCloseFile(gif, &error);
        return result;
    }
    result.screenWidth = gif->SWidth;
    result.screenHeight = gif->SHeight;
    result.background = gif->SBackGroundColor;
    result.globalColors = GiflibColors(gif->SColorMap);
    result.globalEntries = gif->SColorMap ? gif->SColorMap->ColorCount : 0;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        GiflibFrame frame;
        frame.left = image.ImageDesc.Left;
        frame.top = image.ImageDesc.Top;
        frame.width = image.ImageDesc.Width;
        frame.height = image.ImageDesc.Height;
        frame.localTable = image.ImageDesc.ColorMap != nullptr;
        frame.localEntries = frame.localTable ? image.ImageDesc.ColorMap->ColorCount : 0;
        frame.interlaced = image.ImageDesc.Interlace;
        // A local table takes the place of the global one; with neither, colors is empty.
        frame.colors = GiflibColors(image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap);
        // Copies the indices, as closing the file frees the raster.
        frame.pixels.assign(image.RasterBits, image.RasterBits + size_t(frame.width) * size_t(frame.height));
        for (int e = 0; e < image.ExtensionBlockCount; ++e) {
            const ExtensionBlock& block = image.ExtensionBlocks[e];
            // A graphic control block has four bytes: packed flags, the delay in hundredths of a
            // second with its low byte first, and the transparent index. Bytes 44 and 1 make a
            // delay of 44 + 256 = 300, or three seconds.
            if (block.Function == GRAPHICS_EXT_FUNC_CODE && block.ByteCount >= 4) {
                frame.controlPacked = block.Bytes[0];
                frame.delay = block.Bytes[1] | (block.Bytes[2] << 8);
                frame.transparent = block.Bytes[3];
            }
            // The name and the loop count are separate blocks, so the count is looked for in the
            // block after this one, and the name must not be the last block.
            if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 && e + 1 < image.ExtensionBlockCount) {
                const ExtensionBlock& data = image.ExtensionBlocks[e + 1];
                // A first byte of 1 marks the loop count, which follows with its low byte first; 0
                // there means to loop forever.
                if (data.ByteCount >= 3 && data.Bytes[0] == 1)
                    result.loopCount = data.Bytes[1] | (data.Bytes[2] << 8);
            }
        }
        result.frames.push_back(std::move(frame));
    }
    DGifCloseFile(gif, &error);
    result.ok = true;
    return result;
}

// One frame of a GIF to write: its rectangle and indices (top row first), with a local colour table
// when `colors` is not empty.
struct GiflibFrameToWrite {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    // Must hold at least width * height indices, since the writer takes its rows from it without
    // checking the size.
    std::vector<uint8_t> pixels;
    std::vector<RgbQuad> colors;
    // In hundredths of a second, so 10 is a tenth of a second.
    int delay = 10;
};

// Writes a GIF89a file with a 256-entry global table; false on any giflib failure.
inline bool WriteWithGiflib(const std::string& path, int screenWidth, int screenHeight,
                            const std::vector<RgbQuad>& globalColors,
                            const std::vector<GiflibFrameToWrite>& frames, int background = 0) {
    // The table always has 256 entries: missing ones stay black and those beyond 256 are ignored.
    // The caller frees the map.
    auto makeMap = [](const std::vector<RgbQuad>& colors) {
        std::vector<GifColorType> entries(256);
        for (size_t i = 0; i < colors.size() && i < 256; ++i)
            entries[i] = GifColorType{colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue};
        return GifMakeMapObject(256, entries.data());
    };
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (!gif)
        return false;
    // Must come before the screen descriptor, which writes the file's version header.
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = makeMap(globalColors);
    bool ok = EGifPutScreenDesc(gif, screenWidth, screenHeight, 8, background, global) == GIF_OK;
    // giflib keeps its own copy of the map, so this one can go at once, whether or not the call
    // succeeded.
    GifFreeMapObject(global);
    for (const GiflibFrameToWrite& frame : frames) {
        if (!ok)
            break;
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSAL_UNSPECIFIED;
        control.DelayTime = frame.delay;
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        // The control extension applies to the image that follows it, so it is written before the
        // image descriptor.
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK;
        ColorMapObject* local = frame.colors.empty() ? nullptr : makeMap(frame.colors);
        ok = ok &&
             EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, false, local) == GIF_OK;
        // Freed outside the chain of ok, so that a failed descriptor does not leak the map.
        if (local)
            GifFreeMapObject(local);
        for (int y = 0; ok && y < frame.height; ++y) {
            // A copy of the row, because EGifPutLine takes a pointer to writable pixels. For a
            // width of 4, row 2 is indices 8 to 11.
            std::vector<GifPixelType> row(frame.pixels.begin() + ptrdiff_t(y) * frame.width,
                                          frame.pixels.begin() + ptrdiff_t(y + 1) * frame.width);
            ok = EGifPutLine(gif, row.data(), frame.width) == GIF_OK;
        }
    }
    // The close stands first so that it also runs after a failure and releases gif; its own
    // failure makes the result false too.
    return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

// Red, green, blue triples of a frame, top row first, through the frame's colour table.
inline std::vector<uint8_t> RgbOf(const GiflibFrame& frame) {
    std::vector<uint8_t> rgb;
    rgb.reserve(frame.pixels.size() * 3);
    for (uint8_t index : frame.pixels) {
        // An index beyond the table gives black, so the result always has three bytes a pixel.
        const RgbQuad c = index < frame.colors.size() ? frame.colors[index] : RgbQuad{};
        rgb.push_back(c.rgbRed);
        rgb.push_back(c.rgbGreen);
        rgb.push_back(c.rgbBlue);
    }
    return rgb;
}

} // namespace testing_support
