#pragma once

#include "documents/FrameDoc.h"
#include "output/OutputKind.h"
#include "output/QualityPalette.h"

#include <cstddef>
#include <cstdint>

// The colours of a range are counted in no more than this many frames for the palette: every k-th
// frame with k the range's length divided by it, rounded up. (A movie kept for the steps has the
// exact colours of every frame noted besides.)
constexpr int32_t kMaxSampledFrames = 32;
int32_t SampledFrameStep(int32_t frames);

// The bytes of pictures a quality save of a movie may keep of the frames it reads for the palette:
// none unless set. The desktop program keeps none, since its view shows each frame from the movie
// as it is saved; the command line keeps up to kCommandLineKeptFrameBytes.
constexpr size_t kCommandLineKeptFrameBytes = size_t(512) << 20;
void SetKeptFrameBytes(size_t bytes);

// The palette entries that the settings use and a quality palette keeps: the transparent index
// when transparency is chosen, the background index when the background is.
void UsedPaletteEntries(const SaveSettings& save, bool fixed[256]);

// With a quality palette chosen (nQualityColors), builds the output palette from the colours of
// the frames the save writes, each brought in as the save brings it; the current frame is brought
// back at the end. Without one, does nothing. False, with the palette as it was, when no frame's
// picture could be read.
//
// With `keepFrames`, a movie (not copying the screen) brings in every frame as the save's steps
// will and keeps their pictures, within a budget, for the steps to take instead of decoding them
// again; the graph then stays on the last frame read until the first step. Frames past the budget
// are read, every k-th, only for the palette and decoded again by the steps.
[[nodiscard]] bool BuildSavePalette(CFrameDoc& doc, const OutputRect& rect, bool keepFrames = false);

// A palette of the frame's own, for quality-local saves: true, with `local` built, when it fits the
// frame's colours much better than the global one does (a scene change); false to share the global.
[[nodiscard]] bool BuildFramePalette(const ColorHistogram& frameColors, const SaveSettings& save,
                                     const RgbQuad* global, RgbQuad* local);
