/*
 * Encodes frames on worker threads while the submitting thread writes their blocks in the order of
 * submission. Submit puts one shared item into both m_queue, from which a worker takes it, and
 * m_inFlight, which WriteFinished empties from the front; the item's `done` flag links the two.
 * One mutex guards the queues and the spare buffers, and is let go during encoding and writing.
 * The first failure stays in m_failure until Start resets it.
 */
#include "output/FramePool.h"

#include <new>

namespace {

// Spare buffers are kept up to this size: past it a frame's memory is given back.
constexpr size_t kLargestSpare = WorkBytes::kWorkBytes / 16;

Status NoWrite() {
    return Status(StatusCode::WriteFailed, "the frame could not be written");
}

Status NoMemory() {
    return Status(StatusCode::NoMemory, "out of memory for the frame's codes");
}

} // namespace

size_t PoolFrame::Bytes() const {
    // A whole frame of 100 x 50 counts 10000 bytes: 5000 for its indices and 5000 for the blocks
    // to come.
    if (!optimized)
        return 2 * pixels.size();
    const OptimizedFrame& cut = optimized->cut;
    return cut.pixels.size() + cut.masked.size() + cut.preferred.size() + cut.alternative.size() +
           size_t(cut.width) * size_t(cut.height);
}

Status EncodePoolFrame(GifEncoder& encoder, PoolFrame& frame, std::vector<uint8_t>& block,
                       std::vector<uint8_t>& scratch) {
    // Memory that runs out on a worker is the save's failure, not the program's end.
    try {
        if (frame.optimized)
            return EncodeOptimizedFrame(encoder, *frame.optimized, block, scratch);
        // The pointers are set only here because the frame has been moved since it was filled in,
        // and localPalette lies inside it. Until now a non-null localPalette serves only as a sign
        // that there is a local table.
        frame.frame.topRow = frame.pixels.data();
        frame.frame.stride = frame.frame.width;
        if (frame.frame.localPalette)
            frame.frame.localPalette = frame.localPalette;
        return encoder.PutFrame(frame.frame, block);
    } catch (const std::bad_alloc&) {
        return NoMemory();
    }
}

bool FramePool::Holds(size_t pixels) {
    // Half, because Bytes() counts every pixel of a whole frame twice.
    return pixels <= WorkBytes::kWorkBytes / 2;
}

FramePool::~FramePool() {
    Stop();
}

bool FramePool::Start(ThreadGrant grant, Writer writer) {
    Stop();
    if (grant.Count() < 2)
        return false;
    m_grant = std::move(grant);
    m_writer = std::move(writer);
    m_stop = false;
    m_failure = Status::Ok();
    // Two frames a worker keep every worker busy while the oldest is written.
    m_maxInFlight = 2 * size_t(m_grant.Count());
    // Room for the spares, so that a worker giving one back takes no memory.
    try {
        m_sparePixels.reserve(m_maxInFlight);
        m_spareBlocks.reserve(m_maxInFlight);
    } catch (const std::bad_alloc&) {
        Stop();
        return false;
    }
    if (!m_threads.Start(m_grant.Count(), [this](GifEncoder& encoder) { Work(encoder); })) {
        Stop();
        return false;
    }
    return true;
}

void FramePool::Work(GifEncoder& encoder) {
    std::vector<uint8_t> scratch;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_work.wait(lock, [&] { return m_stop || !m_queue.empty(); });
        // Stopping comes before the queue, so frames still waiting are not encoded.
        if (m_stop)
            return;
        std::shared_ptr<Item> item = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        // Even the reason may find no memory here: the saving thread then words it.
        try {
            item->status = EncodePoolFrame(encoder, item->frame, item->block, scratch);
        } catch (const std::bad_alloc&) {
            item->outOfMemory = true;
        }
        item->frame.optimized.reset();
        lock.lock();
        // The push stays within the capacity Start reserved, so it cannot throw here, outside the
        // try block.
        if (item->frame.pixels.capacity() <= kLargestSpare && m_sparePixels.size() < m_maxInFlight)
            m_sparePixels.push_back(std::move(item->frame.pixels));
        item->frame.pixels = {};
        // Set under the lock, which the submitting thread holds when it tests the flag, so the
        // wake-up cannot be missed.
        item->done = true;
        m_finished.notify_all();
    }
}

Status FramePool::WriteBlock(const std::vector<uint8_t>& block) {
    return m_writer(block) ? Status::Ok() : NoWrite();
}

// Called with the lock held and returns with it held, but drops it around each write. A Status
// tests true while all is well, so a failure ends the loop.
Status FramePool::WriteFinished(std::unique_lock<std::mutex>& lock, bool wait) {
    while (!m_inFlight.empty() && m_failure) {
        if (!m_inFlight.front()->done) {
            if (!wait)
                break;
            m_finished.wait(lock, [&] { return m_inFlight.front()->done; });
        }
        std::shared_ptr<Item> item = std::move(m_inFlight.front());
        m_inFlight.pop_front();
        lock.unlock();
        Status status = item->outOfMemory ? NoMemory() : std::move(item->status);
        if (status)
            status = WriteBlock(item->block);
        item->bytes.Release();
        lock.lock();
        if (!status)
            m_failure = std::move(status);
        if (item->block.capacity() <= kLargestSpare && m_spareBlocks.size() < m_maxInFlight) {
            item->block.clear();
            m_spareBlocks.push_back(std::move(item->block));
        }
        // Waits for one frame at most; after that it goes on only through frames already done, so
        // Submit can soon try again for room.
        wait = false;
    }
    return m_failure;
}

Status FramePool::Submit(PoolFrame frame, GifEncoder& here) {
    std::unique_lock lock(m_mutex);
    if (!m_failure)
        return m_failure;
    if (m_threads.Empty())
        return Status(StatusCode::Refused, "the pool was not started");
    const size_t bytes = frame.Bytes();
    WorkBytes held;
    // Room among the frames in flight, and for its bytes beside what the save holds: the frames
    // before it are written until there is.
    (void)WriteFinished(lock, false);
    // TryTake runs only when the count leaves room, and its success ends the loop, so the bytes
    // are taken once. Every pass writes at least one frame, fails, or finds none left.
    while (m_failure && (m_inFlight.size() >= m_maxInFlight || !held.TryTake(bytes, false)) &&
           !m_inFlight.empty())
        (void)WriteFinished(lock, true);
    if (!m_failure)
        return m_failure;
    // Nothing in flight: a frame too large to hold beside the rest goes alone, or here.
    if (held.Bytes() == 0 && !held.TryTake(bytes, true)) {
        // Reached only with nothing in flight, so writing directly here keeps the order.
        lock.unlock();
        m_hereBlock.clear();
        Status status = EncodePoolFrame(here, frame, m_hereBlock, m_hereScratch);
        if (status)
            status = WriteBlock(m_hereBlock);
        // Swapping with an empty vector gives the memory back, where clear() would keep the
        // capacity of a very large block.
        std::vector<uint8_t>().swap(m_hereBlock);
        lock.lock();
        if (!status)
            m_failure = std::move(status);
        return m_failure;
    }
    auto item = std::make_shared<Item>();
    item->frame = std::move(frame);
    item->bytes = std::move(held);
    if (!m_spareBlocks.empty()) {
        item->block = std::move(m_spareBlocks.back());
        m_spareBlocks.pop_back();
    }
    m_inFlight.push_back(item);
    m_queue.push_back(std::move(item));
    m_work.notify_one();
    return m_failure;
}

std::vector<uint8_t> FramePool::TakeBuffer() {
    std::lock_guard lock(m_mutex);
    if (m_sparePixels.empty())
        return {};
    std::vector<uint8_t> buffer = std::move(m_sparePixels.back());
    m_sparePixels.pop_back();
    return buffer;
}

Status FramePool::Drain() {
    std::unique_lock lock(m_mutex);
    // One call may stop at a frame that is not done yet, hence the loop.
    while (!m_inFlight.empty() && m_failure)
        (void)WriteFinished(lock, true);
    return m_failure;
}

// Also serves a pool that was never started or only partly started: Start calls it first and on
// its failures.
void FramePool::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_queue.clear();
    }
    m_work.notify_all();
    // Workers touch their items and the spare lists until they end, so the join must come before
    // the clearing below, which then needs no lock.
    m_threads.Join();
    m_inFlight.clear();
    m_sparePixels.clear();
    m_spareBlocks.clear();
    m_grant.Release();
}
