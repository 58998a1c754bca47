#pragma once

#include "platform/io/ThreadBudget.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Helper threads kept from picture to picture, so that a picture mapped in parts side by side does
// not start and end threads of its own. They are held from the save's thread budget; a part no
// helper can be had for (none free, or a thread the system refuses) runs on the caller.
class BandThreads {
public:
    BandThreads() = default;
    ~BandThreads();
    BandThreads(const BandThreads&) = delete;
    BandThreads& operator=(const BandThreads&) = delete;

    // Runs part(t) for t in 0 .. parts - 1 and returns when every part is done: part 0 on this
    // thread, the others on helpers; the parts no helper can be had for run here too. False when a
    // part ran out of memory (its work is then incomplete).
    [[nodiscard]] bool Run(int parts, const std::function<void(int)>& part);
    // Ends the helpers and gives their threads back to the budget; a later Run starts them again.
    void Stop();

private:
    void Help(int slot, uint64_t seen);
    // Runs a part, false when it ran out of memory.
    static bool RunPart(const std::function<void(int)>& part, int t);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    ThreadGrant m_grant; // one helper a thread
    std::vector<std::thread> m_threads;
    const std::function<void(int)>* m_part = nullptr;
    uint64_t m_round = 0; // counts the calls of Run, so that a helper takes each round once
    int m_parts = 0;
    int m_pending = 0;     // helpers of this round still working
    bool m_failed = false; // a part of this round ran out of memory
    bool m_stop = false;
};
