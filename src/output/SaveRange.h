#pragma once

#include "documents/SaveSettings.h"

#include <cstdint>

// Zero-based first and last frame of a save. The last may lie before the first: the job then writes
// the first frame only.
struct SaveRange {
    int32_t first = 0;
    int32_t last = 0;
};
// SAVE_ALL every frame, SAVE_CURRENT the current one, SAVE_RANGE the one-based range with its start
// kept within the frames and its end lowered to the last frame.
SaveRange SaveRangeOf(const SaveSettings& save, int32_t frameCount, int32_t currentFrame);
