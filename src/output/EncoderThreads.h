#pragma once

#include "output/GifEncoder.h"

#include <functional>
#include <memory>
#include <thread>
#include <vector>

// Worker threads of a GIF save, each with a GIF encoder of its own.
class EncoderThreads {
public:
    // Starts `workers` threads, each running `work` with its encoder; false when an encoder's tables
    // or a thread cannot be had (memory or a process limit). Threads already started then run on
    // until the owner tells them to stop and calls Join.
    [[nodiscard]] bool Start(int workers, const std::function<void(GifEncoder&)>& work);
    // Waits for every thread, once the owner has told them to stop, and drops the encoders.
    void Join();
    bool Empty() const { return m_threads.empty(); }

private:
    std::vector<std::unique_ptr<GifEncoder>> m_encoders;
    std::vector<std::thread> m_threads;
};
