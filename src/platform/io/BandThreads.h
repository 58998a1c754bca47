#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Helper threads kept from picture to picture, so that a picture mapped in parts side by side does
// not start and end threads of its own (and a thread that cannot be had leaves its part to the
// caller instead of ending the program).
class BandThreads {
public:
    BandThreads() = default;
    ~BandThreads();
    BandThreads(const BandThreads&) = delete;
    BandThreads& operator=(const BandThreads&) = delete;

    // Runs part(t) for t in 0 .. parts - 1 and returns when every part is done: part 0 on this
    // thread, the others on helpers; the parts no helper can be had for run here too.
    void Run(int parts, const std::function<void(int)>& part);

private:
    void Help(int slot, uint64_t seen);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::vector<std::thread> m_threads;
    const std::function<void(int)>* m_part = nullptr;
    uint64_t m_round = 0; // counts the calls of Run, so that a helper takes each round once
    int m_parts = 0;
    int m_pending = 0; // helpers of this round still working
    bool m_stop = false;
};
