/*
 * Turns the settings' frame choice into zero-based indices.
 */
#include "output/SaveRange.h"

#include <algorithm>

SaveRange SaveRangeOf(const SaveSettings& save, int32_t frameCount, int32_t currentFrame) {
    const int32_t lastFrame = frameCount - 1;
    switch (save.nFrameSelect) {
    case SAVE_ALL:
        return SaveRange{0, lastFrame};
    case SAVE_RANGE: {
        // With 10 frames, 0 to 99 becomes 0 to 9, while 8 to 3 becomes 7 to 2 and stays reversed.
        const int32_t first = std::min(std::max(save.nStartFrame - 1, 0), lastFrame);
        const int32_t last = std::min(save.nEndFrame - 1, lastFrame);
        return SaveRange{first, last};
    }
    default:
        return SaveRange{currentFrame, currentFrame};
    }
}
