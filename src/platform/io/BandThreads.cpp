#include "platform/io/BandThreads.h"

#include <new>
#include <system_error>

BandThreads::~BandThreads() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

void BandThreads::Run(int parts, const std::function<void(int)>& part) {
    if (parts <= 0)
        return;
    // Helper k does part k + 1, from the next round on.
    try {
        while (int(m_threads.size()) < parts - 1)
            m_threads.emplace_back(
                [this, slot = int(m_threads.size()), start = m_round] { Help(slot, start); });
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    const int helped = std::min(parts - 1, int(m_threads.size()));
    {
        std::lock_guard lock(m_mutex);
        m_part = &part;
        m_parts = helped + 1;
        m_pending = helped;
        ++m_round;
    }
    if (helped > 0)
        m_wake.notify_all();
    for (int t = helped + 1; t < parts; ++t)
        part(t);
    part(0);
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return m_pending == 0; });
    m_part = nullptr;
}

void BandThreads::Help(int slot, uint64_t seen) {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stop || m_round != seen; });
        if (m_stop)
            return;
        seen = m_round;
        if (slot + 1 >= m_parts)
            continue;
        const std::function<void(int)>* part = m_part;
        lock.unlock();
        (*part)(slot + 1);
        lock.lock();
        if (--m_pending == 0)
            m_done.notify_one();
    }
}
