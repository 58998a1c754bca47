/*
 * Encodes cut-down GIF frames on worker threads while the calling thread writes their blocks in
 * submission order. Submit puts one shared Item on two queues: m_queue, from which Work takes
 * jobs, and m_inFlight, from whose front WriteFinished takes finished blocks. One mutex guards
 * both queues, the done marks and m_stop, and is released while a frame is encoded or written.
 * Start comes first, and Drain has to precede Stop, since Stop drops whatever is not yet written.
 */
#include "output/OptimizedFramePool.h"

#include "documents/SaveSettings.h"

#include <algorithm>
#include <cstring>

namespace {

// Bits a code needs for the indices up to `largest`, at least two.
int CodeSizeFor(int largest) {
    // The shift gives the first value that does not fit: a largest index of 3 stays at 2 bits, 4
    // needs 3, and 255 needs 8.
    int bits = 2;
    while ((1 << bits) <= largest)
        ++bits;
    return bits;
}

Status NoWrite() {
    return Status(StatusCode::WriteFailed, "the frame could not be written");
}

} // namespace

Status EncodeOptimizedFrame(GifEncoder& encoder, OptimizedFrameJob& job, std::vector<uint8_t>& out,
                            std::vector<uint8_t>& scratch) {
    ChooseMasks(job.cut);
    const OptimizedFrame& cut = job.cut;
    const int doNotDispose = 1 << 2;
    // The disposal and transparency bits are cleared here because `with` sets them for each
    // candidate by OR, which would merge in any left over.
    const int kept = job.frame.flags & ~(GIF_FLAG_DISPOSAL_MASK | GIF_FLAG_TRANSPARENT);
    GifFrame frame = job.frame;
    frame.left = cut.left;
    frame.top = cut.top;
    frame.width = cut.width;
    frame.height = cut.height;
    frame.stride = cut.width;
    if (frame.localPalette)
        frame.localPalette = job.localPalette;
    // The extension of a frame whose transparent index is `transparent` (-1: none).
    auto with = [&](const uint8_t* pixels, int transparent) {
        GifFrame f = frame;
        f.topRow = pixels;
        f.flags = kept | doNotDispose | (transparent >= 0 ? GIF_FLAG_TRANSPARENT : 0);
        f.transparent = transparent >= 0 ? transparent : job.namedIndex;
        return f;
    };
    // Masking cannot help a cut in which every pixel changes.
    const bool tryMasked = !cut.masked.empty() && (cut.unchanged > 0 || cut.pixels.empty());
    const bool tryPlain = !cut.pixels.empty();
    // `out` may already hold bytes on entry, so sizes are compared, and a losing candidate cut
    // away, from this point on only.
    const size_t start = out.size();
    if (tryPlain) {
        if (Status status = encoder.PutChoiceFrame(with(cut.pixels.data(), job.transparent), nullptr,
                                                   CodeSizeFor(cut.largestIndex), out);
            !status)
            return status;
    }
    // At eight bits the plain cut may also be coded as whole frames are, the table cleared as it
    // fills, which codes a cut that changes throughout (a scroll, a zoom) better than a full table
    // kept while it holds.
    if (tryPlain && frame.lossy <= 0 && CodeSizeFor(cut.largestIndex) == kGifFrameMinCodeSize) {
        scratch.clear();
        if (Status status = encoder.PutFrame(with(cut.pixels.data(), job.transparent), scratch); !status)
            return status;
        if (scratch.size() < out.size() - start) {
            out.resize(start);
            out.insert(out.end(), scratch.begin(), scratch.end());
        }
    }
    if (!tryMasked)
        return Status::Ok();
    scratch.clear();
    if (Status status =
            encoder.PutChoiceFrame(with(cut.preferred.data(), cut.maskIndex), cut.alternative.data(),
                                   CodeSizeFor(std::max(cut.largestChanged, cut.maskIndex)), scratch);
        !status)
        return status;
    // Without a plain candidate nothing was added to `out`, and the size test alone would reject
    // the masked blocks. On a tie the plain ones stay.
    if (!tryPlain || scratch.size() < out.size() - start) {
        out.resize(start);
        out.insert(out.end(), scratch.begin(), scratch.end());
    }
    return Status::Ok();
}

OptimizedFramePool::~OptimizedFramePool() {
    Stop();
}

bool OptimizedFramePool::Start(int workers, Writer writer) {
    Stop();
    m_writer = std::move(writer);
    // Reset before the threads start, as a worker that still saw true would return at once.
    m_stop = false;
    m_failure = Status::Ok();
    m_maxInFlight = 2 * size_t(workers);
    // Without its threads the save goes on with one.
    if (!m_threads.Start(workers, [this](GifEncoder& encoder) { Work(encoder); })) {
        Stop();
        return false;
    }
    return true;
}

void OptimizedFramePool::Work(GifEncoder& encoder) {
    std::vector<uint8_t> scratch;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_work.wait(lock, [&] { return m_stop || !m_queue.empty(); });
        if (m_stop)
            return;
        std::shared_ptr<Item> item = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        item->status = EncodeOptimizedFrame(encoder, item->job, item->block, scratch);
        // The writer needs only the block, so the cut's buffers are not held while the frame waits
        // for its turn.
        item->job.cut = {};
        lock.lock();
        item->done = true;
        m_finished.notify_all();
    }
}

// With `wait` set it blocks for the front frame only, then goes on with those already finished. A
// later frame that is done stays behind an unfinished front one.
Status OptimizedFramePool::WriteFinished(std::unique_lock<std::mutex>& lock, bool wait) {
    while (!m_inFlight.empty() && m_failure) {
        if (!m_inFlight.front()->done) {
            if (!wait)
                break;
            m_finished.wait(lock, [&] { return m_inFlight.front()->done; });
        }
        std::shared_ptr<Item> item = std::move(m_inFlight.front());
        m_inFlight.pop_front();
        lock.unlock();
        Status status = std::move(item->status);
        if (status && !m_writer(item->block))
            status = NoWrite();
        lock.lock();
        if (!status)
            m_failure = std::move(status);
        wait = false;
    }
    return m_failure;
}

Status OptimizedFramePool::Submit(OptimizedFrameJob job) {
    auto item = std::make_shared<Item>();
    item->job = std::move(job);
    std::unique_lock lock(m_mutex);
    if (!m_failure)
        return m_failure;
    if (m_threads.Empty())
        return Status(StatusCode::Refused, "the pool was not started");
    m_inFlight.push_back(item);
    m_queue.push_back(std::move(item));
    m_work.notify_one();
    (void)WriteFinished(lock, false);
    // With 3 workers the limit is 6: a seventh frame in flight makes the caller wait until the
    // oldest is written.
    while (m_inFlight.size() > m_maxInFlight && m_failure)
        (void)WriteFinished(lock, true);
    return m_failure;
}

Status OptimizedFramePool::Drain() {
    std::unique_lock lock(m_mutex);
    while (!m_inFlight.empty() && m_failure)
        (void)WriteFinished(lock, true);
    return m_failure;
}

void OptimizedFramePool::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_queue.clear();
    }
    m_work.notify_all();
    // A worker in the middle of a frame finishes it first. After the join no worker is left, so
    // m_inFlight is cleared without the lock.
    m_threads.Join();
    m_inFlight.clear();
}
