#pragma once

#include "output/LzwEncoder.h"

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
    // The block is the frame's bytes before its data (control, descriptor, table, minimum code
    // size); the pixels are width x height indices, rows top first, width bytes apart. The frame's
    // data and terminator are appended by a worker. False once a write has failed.
    [[nodiscard]] bool Submit(std::vector<uint8_t> block, std::vector<uint8_t> pixels, int width, int height);
    // Writes every frame submitted; false when a write failed.
    [[nodiscard]] bool Drain();
    // Stops the workers; frames not yet written are dropped.
    void Stop();

private:
    struct Frame {
        std::vector<uint8_t> block;
        std::vector<uint8_t> pixels;
        int width = 0;
        int height = 0;
        bool done = false;
    };
    void Work(LzwEncoder& encoder);
    // Writes the finished frames at the front, waiting for the front one when wait is set.
    bool WriteFinished(std::unique_lock<std::mutex>& lock, bool wait);

    Writer m_writer;
    std::vector<std::thread> m_workers;
    std::vector<std::unique_ptr<LzwEncoder>> m_encoders;
    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_finished;
    std::deque<std::shared_ptr<Frame>> m_inFlight; // in the order submitted
    std::deque<std::shared_ptr<Frame>> m_queue;    // not yet taken by a worker
    size_t m_maxInFlight = 0;
    bool m_stop = false;
    bool m_failed = false;
};
