#pragma once

#include "output/FrameOptimizer.h"
#include "output/GifEncoder.h"

#include <cstdint>
#include <vector>

// An optimised frame as it is to be encoded: the cut, and the fields of its blocks but the pixels,
// the transparency and the disposal.
struct OptimizedFrameJob {
    OptimizedFrame cut;
    GifFrame frame;         // placement, size and pixels are the cut's
    int transparent = -1;   // the frame's own transparent index, -1 for none
    int namedIndex = 0;     // the index the extension names when no pixel is transparent
    Palette localPalette{}; // written when frame.localPalette is set
};

// The blocks of the frame: the cut's own pixels, or the masked ones (each unchanged pixel as its own
// index or the mask, whichever continues the code), whichever is smaller; each with "do not
// dispose" and with as few code bits as its largest index needs. At eight bits the cut's own pixels
// are also coded as a whole frame is (PutFrame). The cut's masks are chosen here when they are not
// yet. `scratch` holds the candidate.
Status EncodeOptimizedFrame(GifEncoder& encoder, OptimizedFrameJob& job, std::vector<uint8_t>& out,
                            std::vector<uint8_t>& scratch);
