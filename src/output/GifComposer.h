#pragma once

#include "output/FrameOptimizer.h"

#include <string>

// Draws the frames of an existing GIF file onto a screen of its logical size as a decoder shows
// them, each frame's disposal applied before the next, and the last frame's too: the screen is
// what a frame added to the file is drawn over. False for a file that cannot be read as a GIF; the
// screen then holds whatever had been drawn.
[[nodiscard]] bool ComposeGifFile(const std::string& path, ComposedScreen& screen);
