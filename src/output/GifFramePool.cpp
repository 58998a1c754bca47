/*
 * Encodes frames on worker threads while the submitting thread writes the results in order. Each
 * job is shared by two queues: a worker takes it from m_queue, and the submitting thread removes
 * it from the front of m_inFlight once it is done. One mutex guards the queues, the spare buffers
 * and the done flags, and is released while a frame is encoded or written. Drain has to come
 * before Stop if every frame is to reach the writer.
 */
#include "output/GifFramePool.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__linux__)
#include <sched.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace {

std::atomic<int> g_threads{0};

// Processors this process may run on.
int UsableProcessors() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
#elif defined(_WIN32)
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0)
        return std::max(1, __builtin_popcountll(process));
#endif
    // Reached when the affinity cannot be had; hardware_concurrency may return 0, hence the floor
    // of one.
    return std::max(1, int(std::thread::hardware_concurrency()));
}

} // namespace

void SetGifSaveThreads(int threads) {
    g_threads.store(std::max(threads, 0), std::memory_order_relaxed);
}

int GifSaveThreads() {
    const int threads = g_threads.load(std::memory_order_relaxed);
    return threads > 0 ? threads : std::min(UsableProcessors(), kMaxDefaultGifThreads);
}

GifFramePool::~GifFramePool() {
    Stop();
}

bool GifFramePool::Start(int workers, Writer writer) {
    Stop();
    m_writer = std::move(writer);
    m_stop = false;
    m_failed = false;
    // Two frames a worker keep every worker busy while the oldest is written.
    m_maxInFlight = 2 * size_t(workers);
    // Without its threads the save goes on with one.
    if (!m_threads.Start(workers, [this](GifEncoder& encoder) { Work(encoder); })) {
        Stop();
        return false;
    }
    return true;
}

void GifFramePool::Work(GifEncoder& encoder) {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_work.wait(lock, [&] { return m_stop || !m_queue.empty(); });
        if (m_stop)
            return;
        std::shared_ptr<Frame> frame = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        // The pointers are aimed at the job's own copies, since the submitter may have reused its
        // memory by now.
        frame->frame.topRow = frame->pixels.data();
        frame->frame.stride = frame->frame.width;
        if (frame->frame.localPalette)
            frame->frame.localPalette = frame->localPalette;
        frame->encoded = bool(encoder.PutFrame(frame->frame, frame->block));
        lock.lock();
        if (m_sparePixels.size() < m_maxInFlight)
            m_sparePixels.push_back(std::move(frame->pixels));
        frame->pixels = {};
        // Set under the lock, so a writer about to wait for this frame cannot miss the
        // notification.
        frame->done = true;
        m_finished.notify_all();
    }
}

bool GifFramePool::WriteFinished(std::unique_lock<std::mutex>& lock, bool wait) {
    while (!m_inFlight.empty()) {
        if (!m_inFlight.front()->done) {
            if (!wait)
                break;
            m_finished.wait(lock, [&] { return m_inFlight.front()->done; });
        }
        std::shared_ptr<Frame> frame = std::move(m_inFlight.front());
        m_inFlight.pop_front();
        lock.unlock();
        // After a failure the remaining frames are still taken off the queue but not written, so
        // draining comes to an end.
        const bool written = !m_failed && frame->encoded && m_writer(frame->block);
        lock.lock();
        m_failed = m_failed || !written;
        if (m_spareBlocks.size() < m_maxInFlight) {
            frame->block.clear();
            m_spareBlocks.push_back(std::move(frame->block));
        }
        // Only the first frame is waited for; those behind it go out now only if they are already
        // done.
        wait = false;
    }
    return !m_failed;
}

bool GifFramePool::Submit(const GifFrame& frame, std::vector<uint8_t> pixels) {
    auto job = std::make_shared<Frame>();
    job->frame = frame;
    job->pixels = std::move(pixels);
    if (frame.localPalette)
        std::memcpy(job->localPalette, frame.localPalette, sizeof(Palette));
    std::unique_lock lock(m_mutex);
    if (m_failed || m_threads.Empty())
        return false;
    if (!m_spareBlocks.empty()) {
        job->block = std::move(m_spareBlocks.back());
        m_spareBlocks.pop_back();
    }
    m_inFlight.push_back(job);
    m_queue.push_back(std::move(job));
    m_work.notify_one();
    (void)WriteFinished(lock, false);
    // With 4 workers the limit is 8, so the ninth frame in flight makes this call wait until the
    // oldest is written.
    while (m_inFlight.size() > m_maxInFlight && !m_failed)
        (void)WriteFinished(lock, true);
    return !m_failed;
}

std::vector<uint8_t> GifFramePool::TakeBuffer() {
    std::lock_guard lock(m_mutex);
    if (m_sparePixels.empty())
        return {};
    std::vector<uint8_t> buffer = std::move(m_sparePixels.back());
    m_sparePixels.pop_back();
    return buffer;
}

bool GifFramePool::Drain() {
    std::unique_lock lock(m_mutex);
    while (!m_inFlight.empty())
        (void)WriteFinished(lock, true);
    return !m_failed;
}

void GifFramePool::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        // Frames no worker has taken are dropped here, while one being encoded is finished before
        // its thread sees m_stop. The remaining containers are cleared after the join, when no
        // worker can touch them.
        m_queue.clear();
    }
    m_work.notify_all();
    m_threads.Join();
    m_inFlight.clear();
    m_sparePixels.clear();
    m_spareBlocks.clear();
}
