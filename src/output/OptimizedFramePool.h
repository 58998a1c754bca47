#pragma once

#include "output/EncoderThreads.h"
#include "output/FrameOptimizer.h"
#include "output/GifEncoder.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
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

// Optimised frames encoded side by side: the cuts are marked in order on the saving thread, each
// against the screen the frames before it leave, and then each frame's masks and blocks depend on
// its cut alone. Workers encode them and the saving thread writes the blocks in the order submitted, at most
// two frames a worker in flight; the bytes are those of one thread.
class OptimizedFramePool {
public:
    using Writer = std::function<bool(const std::vector<uint8_t>& block)>;

    ~OptimizedFramePool();

    // Starts the workers; false when they or their tables cannot be had.
    [[nodiscard]] bool Start(int workers, Writer writer);
    // Encodes the frame and writes it after the frames before it. The first failure, of an encoding
    // (memory) or of a write (the writer's), fails this and every later call.
    [[nodiscard]] Status Submit(OptimizedFrameJob job);
    // Writes every frame submitted.
    [[nodiscard]] Status Drain();
    void Stop();

private:
    struct Item {
        OptimizedFrameJob job;
        std::vector<uint8_t> block;
        Status status;
        bool done = false;
    };
    void Work(GifEncoder& encoder);
    Status WriteFinished(std::unique_lock<std::mutex>& lock, bool wait);

    Writer m_writer;
    EncoderThreads m_threads;
    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_finished;
    std::deque<std::shared_ptr<Item>> m_inFlight;
    std::deque<std::shared_ptr<Item>> m_queue;
    size_t m_maxInFlight = 0;
    bool m_stop = false;
    Status m_failure;
};
