#pragma once

#include "output/EncoderThreads.h"
#include "output/GifEncoder.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The threads a GIF save encodes its frames on: 0 (the default) one per processor this process may
// run on, at most kMaxDefaultGifThreads; 1 encodes each frame as it is written, on the saving thread.
constexpr int kMaxDefaultGifThreads = 8;
void SetGifSaveThreads(int threads);
int GifSaveThreads();

// Frames of a GIF encoded side by side: each frame's LZW stream stands alone, so workers encode
// frames independently and the blocks go out in the order the frames came in, written by the thread
// that submits them. At most a fixed number of frames are in flight; a submit waits for the oldest
// when that many are.
class GifFramePool {
public:
    // What writes a finished block; false when it could not.
    using Writer = std::function<bool(const std::vector<uint8_t>& block)>;

    ~GifFramePool();

    // Starts the workers; false when they or their tables cannot be had.
    [[nodiscard]] bool Start(int workers, Writer writer);
    // Encodes the frame, whose pixels (rows top first, width bytes apart) and local table the pool
    // keeps, and writes it when the frames before it are written. False once a write or an encoding
    // has failed.
    [[nodiscard]] bool Submit(const GifFrame& frame, std::vector<uint8_t> pixels);
    // Writes every frame submitted; false when a write failed.
    [[nodiscard]] bool Drain();
    // A buffer for the pixels of a frame to submit: one given back by a frame encoded before, of
    // that frame's size, so that frame after frame takes no new memory; empty at first.
    std::vector<uint8_t> TakeBuffer();
    // Stops the workers; frames not yet written are dropped.
    void Stop();

private:
    struct Frame {
        GifFrame frame;
        std::vector<uint8_t> pixels;
        Palette localPalette = {};
        std::vector<uint8_t> block;
        bool encoded = false;
        bool done = false;
    };
    void Work(GifEncoder& encoder);
    // Writes the finished frames at the front, waiting for the front one when wait is set.
    bool WriteFinished(std::unique_lock<std::mutex>& lock, bool wait);

    Writer m_writer;
    EncoderThreads m_threads;
    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_finished;
    std::deque<std::shared_ptr<Frame>> m_inFlight; // in the order submitted
    std::deque<std::shared_ptr<Frame>> m_queue;    // not yet taken by a worker
    // Pixel buffers and blocks of frames done with, to be used again.
    std::vector<std::vector<uint8_t>> m_sparePixels;
    std::vector<std::vector<uint8_t>> m_spareBlocks;
    size_t m_maxInFlight = 0;
    bool m_stop = false;
    bool m_failed = false;
};
