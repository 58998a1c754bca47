#pragma once

#include <cstddef>

struct ThreadBudgetState;

// The helper threads of a save, decided once from the processors this process may run on and the
// count asked for (`--threads N`), and handed out to every kind of helper (decoding ahead, movie
// pictures, bands of a picture, encoders): what one holds the others cannot take, so that the live
// helper threads of a save stay within the budget, beside the saving thread.
class ThreadBudget {
public:
    // The default budget: one thread per processor this process may run on, at most this many.
    static constexpr int kMaxDefaultThreads = 8;

    // Processors this process may run on (its affinity mask), at least 1.
    static int UsableProcessors();
    // The budget of the saves to come: `threads` (1 does every step on the saving thread), or 0 for
    // the default.
    static void Set(int threads);
    // The budget's state. A module loaded into the process, with copies of this code of its own,
    // uses the program's (UseState), so that both hand out the one budget; nullptr: its own again.
    static ThreadBudgetState* State();
    static void UseState(ThreadBudgetState* state);
    // The save's threads, at least 1.
    static int Threads();
    // Helper threads not held now.
    static int Free();
};

// Helper threads held from the budget: up to the count asked for, what is free; given back when
// the grant ends.
class ThreadGrant {
public:
    ThreadGrant() = default;
    // Up to `wanted` helpers.
    explicit ThreadGrant(int wanted) { Grow(wanted); }
    ~ThreadGrant() { Release(); }
    ThreadGrant(ThreadGrant&& other) noexcept : m_count(other.m_count) { other.m_count = 0; }
    ThreadGrant& operator=(ThreadGrant&& other) noexcept;
    ThreadGrant(const ThreadGrant&) = delete;
    ThreadGrant& operator=(const ThreadGrant&) = delete;

    // Takes up to `more` further helpers; returns the count held.
    int Grow(int more);
    // Gives back all but `keep`.
    void Shrink(int keep);
    void Release() { Shrink(0); }
    int Count() const { return m_count; }

private:
    int m_count = 0;
};

// Bytes of the frames a save holds in flight (decoded ahead, queued or being encoded), against one
// limit: a frame is let in while the bytes held stay within kWorkBytes; past it a holder takes one
// frame where it must to go on, so that the largest frames go one at a time.
class WorkBytes {
public:
    static constexpr size_t kWorkBytes = size_t(64) << 20;

    WorkBytes() = default;
    ~WorkBytes() { Release(); }
    WorkBytes(WorkBytes&& other) noexcept : m_bytes(other.m_bytes) { other.m_bytes = 0; }
    WorkBytes& operator=(WorkBytes&& other) noexcept;
    WorkBytes(const WorkBytes&) = delete;
    WorkBytes& operator=(const WorkBytes&) = delete;

    // Holds `bytes` more when they fit beside what the save holds, or, with `alone`, when the save
    // holds nothing; false, holding no more, otherwise.
    [[nodiscard]] bool TryTake(size_t bytes, bool alone);
    // Holds `bytes` more whether or not they fit.
    void Take(size_t bytes);
    void Release();
    size_t Bytes() const { return m_bytes; }
    // Bytes held by the whole save.
    static size_t Held();

private:
    size_t m_bytes = 0;
};

// Names the calling thread (at most 15 characters), as the system's tools show it.
void NameThisThread(const char* name);
