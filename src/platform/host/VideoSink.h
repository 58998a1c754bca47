#pragma once

#include <cstddef>
#include <cstdint>

// A picture of a movie: bottom-up rows of 32 bits per pixel (blue, green, red, unused).
struct VideoFrame {
    int32_t width = 0;
    int32_t height = 0;
    size_t rowBytes = 0;
    const uint8_t* rows = nullptr; // the bottom row first
    double position = 0.0;         // seconds from the first frame
};

// The window that shows a movie's video inside its owner (the movie view). The movie graph feeds it.
class VideoSink {
public:
    virtual ~VideoSink() = default;
    // The picture to show now. Called on the movie's own thread; the rows are valid only during the
    // call, so an implementation copies what it keeps. It must not wait for the thread that drives
    // the graph.
    virtual void ShowFrame(const VideoFrame& frame) = 0;
    // The window's rectangle in its owner's client coordinates and whether it is shown. Called on the
    // thread that drives the graph, whenever either changes and when the owner is set.
    virtual void PlaceWindow(int32_t left, int32_t top, int32_t width, int32_t height, bool visible) = 0;
};
