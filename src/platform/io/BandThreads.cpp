/*
 * Runs one job's numbered parts side by side on the calling thread and on helpers that sleep
 * between jobs. Run publishes the job under m_mutex, raises m_round and wakes the helpers; Help
 * compares that count with the last one it saw, does its slot's part and lowers m_pending. Run
 * returns once that reaches zero.
 */
#include "platform/io/BandThreads.h"

#include <algorithm>
#include <new>
#include <system_error>

BandThreads::~BandThreads() {
    Stop();
}

void BandThreads::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
    m_threads.clear();
    m_grant.Release();
    std::lock_guard lock(m_mutex);
    // Cleared after the joins, or helpers started by a later Run would leave at once.
    m_stop = false;
}

bool BandThreads::RunPart(const std::function<void(int)>& part, int t) {
    try {
        part(t);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool BandThreads::Run(int parts, const std::function<void(int)>& part) {
    if (parts <= 0)
        return true;
    // Helper k does part k + 1, from the next round on.
    try {
        m_grant.Grow(parts - 1 - m_grant.Count());
        while (int(m_threads.size()) < std::min(parts - 1, m_grant.Count()))
            m_threads.emplace_back(
                [this, slot = int(m_threads.size()), start = m_round] { Help(slot, start); });
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    m_grant.Shrink(std::max(int(m_threads.size()), 0));
    // With 4 parts and 2 helpers, the helpers do parts 1 and 2, and this thread does 3, then 0.
    const int helped = std::min(parts - 1, int(m_threads.size()));
    {
        std::lock_guard lock(m_mutex);
        m_part = &part;
        m_parts = helped + 1;
        m_pending = helped;
        m_failed = false;
        ++m_round;
    }
    if (helped > 0)
        m_wake.notify_all();
    bool whole = true;
    for (int t = helped + 1; t < parts; ++t)
        whole = RunPart(part, t) && whole;
    whole = RunPart(part, 0) && whole;
    std::unique_lock lock(m_mutex);
    // The helpers use the caller's function through m_part, so it must outlive their work.
    m_done.wait(lock, [this] { return m_pending == 0; });
    m_part = nullptr;
    return whole && !m_failed;
}

void BandThreads::Help(int slot, uint64_t seen) {
    NameThisThread("tarvo-band");
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stop || m_round != seen; });
        if (m_stop)
            return;
        seen = m_round;
        // A surplus helper sleeps again; m_pending does not count it.
        if (slot + 1 >= m_parts)
            continue;
        const std::function<void(int)>* part = m_part;
        lock.unlock();
        const bool whole = RunPart(*part, slot + 1);
        lock.lock();
        m_failed = m_failed || !whole;
        if (--m_pending == 0)
            m_done.notify_one();
    }
}
