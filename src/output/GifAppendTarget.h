#pragma once

#include "documents/AppCounters.h"
#include "platform/io/Status.h"

#include <string>

// Whether an existing file may be continued by a GIF append: it opens as the GIF reader opens it,
// under the same limits (so that nothing is sized from a header the reader would refuse), and it is
// whole: its last block is followed by the trailer and the trailer by nothing, so that the frames
// written over the trailer follow complete blocks and are the file's last. Otherwise the reason; the
// file is only read. anyPalette is the environment's, as for opening the file.
Status CheckGifAppendTarget(const std::string& path, bool anyPalette);
