#pragma once

#include "output/EncoderThreads.h"
#include "output/GifEncoder.h"
#include "output/OptimizedFrameBlocks.h"
#include "platform/io/Status.h"
#include "platform/io/ThreadBudget.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// A frame for the pool: a whole frame (its fields, its indices in `pixels`, rows top first, width
// bytes apart, and its local table) or, with `optimized` set, an optimised frame's cut.
struct PoolFrame {
    GifFrame frame;
    std::vector<uint8_t> pixels;
    Palette localPalette = {};
    std::unique_ptr<OptimizedFrameJob> optimized;

    // What the frame holds in flight, its blocks to come counted as large as its pixels.
    size_t Bytes() const;
};

// The frame's blocks, appended to `block`, as a worker of the pool makes them; `scratch` is the
// encoding thread's own.
Status EncodePoolFrame(GifEncoder& encoder, PoolFrame& frame, std::vector<uint8_t>& block,
                       std::vector<uint8_t>& scratch);

// Frames of a GIF encoded side by side and written in the order they came in, by the thread that
// submits them: each frame's blocks depend on that frame alone (an optimised frame's cut is made
// before, in order), so the bytes are those of one thread. The workers are the threads a grant of
// the save's budget holds. A frame is in flight from its submission until it is written: at most
// two a worker, and only while the save's work bytes hold it; one they cannot hold waits until the
// frames before it are written and is then encoded by the submitting thread.
class FramePool {
public:
    // What writes a finished block; false when it could not.
    using Writer = std::function<bool(const std::vector<uint8_t>& block)>;

    ~FramePool();

    // Starts a worker for each thread of the grant; false when it holds fewer than two (the saving
    // thread then does better alone) or when no worker can be had.
    [[nodiscard]] bool Start(ThreadGrant grant, Writer writer);
    // Encodes the frame and writes it after the frames before it, on this thread with `here` when
    // it cannot be held in flight. The first failure, of an encoding (memory, on any thread) or of a
    // write (the writer's), fails this and every later call.
    [[nodiscard]] Status Submit(PoolFrame frame, GifEncoder& here);
    // Writes every frame submitted.
    [[nodiscard]] Status Drain();
    // Whether a whole frame of `pixels` indices can be held in flight at all.
    static bool Holds(size_t pixels);
    // A buffer for the pixels of a whole frame to submit: one given back by a frame encoded before,
    // so that frame after frame of a small size takes no new memory; empty at first.
    std::vector<uint8_t> TakeBuffer();
    // Stops the workers; frames not yet written are dropped.
    void Stop();

private:
    struct Item {
        PoolFrame frame;
        WorkBytes bytes;
        std::vector<uint8_t> block;
        Status status;
        bool outOfMemory = false; // and no memory for the status either
        bool done = false;
    };
    void Work(GifEncoder& encoder);
    // Writes the finished frames at the front, waiting for the front one when wait is set.
    Status WriteFinished(std::unique_lock<std::mutex>& lock, bool wait);
    // Writes a block; the pool's failure when it cannot.
    Status WriteBlock(const std::vector<uint8_t>& block);

    Writer m_writer;
    ThreadGrant m_grant;
    EncoderThreads m_threads;
    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_finished;
    std::deque<std::shared_ptr<Item>> m_inFlight; // in the order submitted
    std::deque<std::shared_ptr<Item>> m_queue;    // not yet taken by a worker
    // Pixel buffers and blocks of frames done with, to be used again.
    std::vector<std::vector<uint8_t>> m_sparePixels;
    std::vector<std::vector<uint8_t>> m_spareBlocks;
    std::vector<uint8_t> m_hereBlock;
    std::vector<uint8_t> m_hereScratch;
    size_t m_maxInFlight = 0;
    bool m_stop = false;
    Status m_failure;
};
