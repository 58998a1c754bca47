/*
 * Keeps one process-wide count of helper threads and of bytes in flight behind g_state, guarded by
 * its mutex. ThreadGrant and WorkBytes each remember their own share and add it to or subtract it
 * from the shared totals, so the totals equal the sum of the live holders.
 */
#include "platform/io/ThreadBudget.h"

#include <algorithm>
#include <mutex>
#include <thread>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

struct ThreadBudgetState {
    std::mutex mutex;
    int asked = 0; // 0: the default
    int held = 0;  // helper threads granted
    size_t heldBytes = 0;
};

namespace {

ThreadBudgetState g_own;
ThreadBudgetState* g_state = &g_own;

// The caller holds the mutex, which is not recursive: calling Threads or Free from here would
// deadlock.
int ThreadsLocked() {
    return g_state->asked > 0 ? g_state->asked
                              : std::min(ThreadBudget::UsableProcessors(), ThreadBudget::kMaxDefaultThreads);
}

// Helpers a budget of `threads` hands out: none on one thread, where every step is the saving
// thread's.
int HelpersLocked() {
    const int threads = ThreadsLocked();
    return threads > 1 ? threads : 0;
}

} // namespace

int ThreadBudget::UsableProcessors() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
#endif
    // hardware_concurrency may return 0 when the count is unknown, hence the lower bound.
    return std::max(1, int(std::thread::hardware_concurrency()));
}

ThreadBudgetState* ThreadBudget::State() {
    return g_state;
}

// Holders give back to whichever state is current at that moment, so switch only while nothing is
// held.
void ThreadBudget::UseState(ThreadBudgetState* state) {
    g_state = state ? state : &g_own;
}

void ThreadBudget::Set(int threads) {
    std::lock_guard lock(g_state->mutex);
    g_state->asked = std::max(threads, 0);
}

int ThreadBudget::Threads() {
    std::lock_guard lock(g_state->mutex);
    return ThreadsLocked();
}

int ThreadBudget::Free() {
    std::lock_guard lock(g_state->mutex);
    // Negative when Set lowered the budget below what is already held; that counts as none free.
    return std::max(HelpersLocked() - g_state->held, 0);
}

ThreadGrant& ThreadGrant::operator=(ThreadGrant&& other) noexcept {
    if (this != &other) {
        Release();
        m_count = other.m_count;
        other.m_count = 0;
    }
    return *this;
}

int ThreadGrant::Grow(int more) {
    if (more <= 0)
        return m_count;
    std::lock_guard lock(g_state->mutex);
    // With a budget of 4, 3 held and 2 more wanted, one is granted.
    const int taken = std::clamp(HelpersLocked() - g_state->held, 0, more);
    g_state->held += taken;
    m_count += taken;
    return m_count;
}

void ThreadGrant::Shrink(int keep) {
    if (m_count <= keep)
        return;
    std::lock_guard lock(g_state->mutex);
    g_state->held -= m_count - std::max(keep, 0);
    m_count = std::max(keep, 0);
}

WorkBytes& WorkBytes::operator=(WorkBytes&& other) noexcept {
    if (this != &other) {
        Release();
        m_bytes = other.m_bytes;
        other.m_bytes = 0;
    }
    return *this;
}

bool WorkBytes::TryTake(size_t bytes, bool alone) {
    std::lock_guard lock(g_state->mutex);
    // Testing bytes first keeps the subtraction from wrapping. With 40 MiB held, 24 MiB more fits
    // the 64 MiB limit and 30 MiB does not; 70 MiB gets in only with alone set and nothing held.
    const bool fits = bytes <= kWorkBytes && g_state->heldBytes <= kWorkBytes - bytes;
    if (!fits && !(alone && g_state->heldBytes == 0))
        return false;
    g_state->heldBytes += bytes;
    m_bytes += bytes;
    return true;
}

void WorkBytes::Take(size_t bytes) {
    std::lock_guard lock(g_state->mutex);
    g_state->heldBytes += bytes;
    m_bytes += bytes;
}

void WorkBytes::Release() {
    if (m_bytes == 0)
        return;
    std::lock_guard lock(g_state->mutex);
    g_state->heldBytes -= m_bytes;
    m_bytes = 0;
}

size_t WorkBytes::Held() {
    std::lock_guard lock(g_state->mutex);
    return g_state->heldBytes;
}

void NameThisThread(const char* name) {
#if defined(__linux__)
    (void)pthread_setname_np(pthread_self(), name);
#else
    (void)name;
#endif
}
