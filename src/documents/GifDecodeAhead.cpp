/*
 * Runs worker threads that decode a GIF's frames within a sliding window, while one reader takes
 * them in order. A worker claims a frame number and a buffer under the mutex, decodes without it,
 * then puts the result in the frame's slot, where Take waits for it. Taking a frame moves the
 * window on, and Recycle frees its buffer for a later one. The reader has to recycle each frame
 * before taking the next, since a lone buffer would otherwise never come free.
 */
#include "documents/GifDecodeAhead.h"

#include "platform/io/CheckedAlloc.h"

#include <algorithm>
#include <new>
#include <system_error>

namespace {

// Frames ahead at most a worker.
constexpr int32_t kAheadPerWorker = 2;

} // namespace

GifDecodeAhead::~GifDecodeAhead() {
    Stop();
}

bool GifDecodeAhead::Start(GifFrameSource source, int32_t first, int32_t last, int workers) {
    Stop();
    if (first < 0 || last < first || size_t(last) >= source.offsets.size() || workers < 1)
        return false;
    m_source = std::move(source);
    m_nextToDecode = m_nextToTake = first;
    m_last = last;
    const size_t frameBytes = std::max<size_t>(m_source.largestImage, 1);
    // At least 1, so that a frame larger than all the work bytes still gets decoded, and at most
    // two per worker: with 4 workers, room for 5 frames gives 5 and room for 20 gives 8.
    m_window =
        int32_t(std::clamp<size_t>(WorkBytes::kWorkBytes / frameBytes, 1, size_t(kAheadPerWorker * workers)));
    m_grant = ThreadGrant(std::min({workers, int(m_window), int(last - first + 1)}));
    const int count = m_grant.Count();
    m_stop = false;
    m_buffers = 0;
    try {
        m_slots.resize(size_t(m_window));
        m_free.reserve(size_t(m_window) + 1);
        for (int i = 0; i < count; ++i) {
            std::unique_ptr<Workspace> workspace(new (std::nothrow) Workspace);
            if (!workspace)
                break;
            m_workspaces.push_back(std::move(workspace));
        }
        for (auto& workspace : m_workspaces)
            m_workers.emplace_back([this, w = workspace.get()] {
                NameThisThread("tarvo-decode");
                Work(*w);
            });
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    m_grant.Shrink(int(m_workers.size()));
    // Workers that started serve on; none at all is no decoding ahead.
    if (m_workers.empty()) {
        Stop();
        return false;
    }
    return true;
}

void GifDecodeAhead::Decode(Workspace& workspace, int32_t frame, GifDecodedFrame& decoded) const {
    decoded.frame = frame;
    decoded.usable = false;
    GifFileReader& reader = workspace.reader;
    if (!reader.Open(m_source.path))
        return;
    reader.SeekTo(m_source.offsets[size_t(frame)]);
    const GifFrameHeader& header = decoded.header;
    // A frame the memory runs out for is decoded again by its reader.
    bool filled = false;
    try {
        filled = ReadGifFrameHeader(reader, m_source.global, decoded.header).IsOk() && header.hasData &&
                 header.SizeImage() != 0 && header.SizeImage() <= m_source.largestImage &&
                 DecodeGifFrameWhole(reader, workspace.decoder, header, decoded.pixels);
    } catch (const std::bad_alloc&) {
    }
    reader.Close();
    decoded.usable = filled;
}

bool GifDecodeAhead::TakeBuffer(std::unique_ptr<GifDecodedFrame>& decoded) {
    if (!m_free.empty()) {
        decoded = std::move(m_free.back());
        m_free.pop_back();
        return true;
    }
    WorkBytes bytes;
    // The first buffer is taken without asking whether it fits, or a large frame could keep all
    // workers waiting for good.
    if (m_buffers == 0)
        bytes.Take(m_source.largestImage);
    else if (!bytes.TryTake(m_source.largestImage, false))
        return false;
    decoded.reset(new (std::nothrow) GifDecodedFrame);
    if (decoded) {
        decoded->bytes = std::move(bytes);
        ++m_buffers;
    }
    return true;
}

void GifDecodeAhead::Work(Workspace& workspace) {
    std::unique_lock lock(m_mutex);
    for (;;) {
        std::unique_ptr<GifDecodedFrame> decoded;
        // The condition runs under the mutex and may take a buffer, so it tests for room in the
        // window first; a buffer taken ends the wait.
        m_room.wait(lock, [&] {
            if (m_stop || m_nextToDecode > m_last)
                return true;
            // With a window of 3 and frame 5 next to take, frames 5 to 7 may start and 8 waits.
            if (m_nextToDecode >= m_nextToTake + m_window)
                return false;
            return TakeBuffer(decoded);
        });
        if (m_stop || m_nextToDecode > m_last)
            return;
        const int32_t frame = m_nextToDecode++;
        lock.unlock();
        if (decoded)
            Decode(workspace, frame, *decoded);
        lock.lock();
        // Frames in flight lie within one window, so no two share a slot: 5, 6 and 7 in a window
        // of 3 use slots 2, 0 and 1.
        Slot& slot = m_slots[size_t(frame % m_window)];
        slot.decoded = std::move(decoded);
        // Set even when there was no memory for a buffer, or Take would wait forever.
        slot.ready = true;
        m_decoded.notify_all();
    }
}

bool GifDecodeAhead::Take(int32_t frame, std::unique_ptr<GifDecodedFrame>& decoded) {
    decoded.reset();
    std::unique_lock lock(m_mutex);
    if (m_stop || frame != m_nextToTake || frame > m_last) {
        // Stop locks the mutex itself and joins workers that need it to end.
        lock.unlock();
        Stop();
        return false;
    }
    Slot& slot = m_slots[size_t(frame % m_window)];
    m_decoded.wait(lock, [&] { return slot.ready; });
    decoded = std::move(slot.decoded);
    slot.ready = false;
    ++m_nextToTake;
    const bool finished = m_nextToTake > m_last;
    m_room.notify_all();
    lock.unlock();
    // Past the last frame the workers have ended and the blocks kept for them are done with.
    if (finished) {
        JoinWorkers();
        lock.lock();
        std::vector<std::unique_ptr<GifDecodedFrame>>().swap(m_free);
    }
    return true;
}

void GifDecodeAhead::Recycle(std::unique_ptr<GifDecodedFrame> decoded) {
    std::unique_lock lock(m_mutex);
    // Room for every frame was reserved at the start.
    if (decoded && !m_stop && m_nextToDecode <= m_last && m_free.size() < m_free.capacity()) {
        m_free.push_back(std::move(decoded));
        lock.unlock();
        m_room.notify_all();
        return;
    }
    // A buffer given up lets a new one be made in its place.
    if (decoded)
        --m_buffers;
    // The buffer is freed before the wake-up, so that a woken worker can find its bytes given
    // back.
    lock.unlock();
    decoded.reset();
    m_room.notify_all();
}

void GifDecodeAhead::JoinWorkers() {
    // Joined before the workspaces go, since each thread holds a bare pointer to one.
    for (std::thread& worker : m_workers)
        worker.join();
    m_workers.clear();
    m_workspaces.clear();
    m_grant.Release();
}

void GifDecodeAhead::Stop() {
    {
        // Set under the mutex, so that a worker between testing its condition and falling asleep
        // cannot miss the wake-up.
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_room.notify_all();
    JoinWorkers();
    std::vector<Slot>().swap(m_slots);
    std::vector<std::unique_ptr<GifDecodedFrame>>().swap(m_free);
}
