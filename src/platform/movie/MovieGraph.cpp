#include "platform/movie/MovieGraph.h"

#include "platform/host/AudioOutput.h"
#include "platform/host/VideoSink.h"
#include "platform/io/CheckedAlloc.h"
#include "platform/io/ThreadBudget.h"
#include "platform/movie/FrameConverter.h"
#include "platform/movie/FramePicture.h"
#include "platform/movie/MovieDecoder.h"
#include "platform/raster/DibTypes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace movie {

namespace {

using Clock = std::chrono::steady_clock;

// How long GetCurrentImage waits for a positioning under way before it gives up.
constexpr auto kSettleTimeout = std::chrono::seconds(2);

int64_t ToMicroseconds(double seconds) {
    return std::llround(seconds * 1e6);
}

} // namespace

struct MovieGraph::Impl {
    // A picture made by the graph's thread, and the frame it shows: the one at that time after that
    // many seeks. Between seeks frames come in order with rising times, so the two name one frame.
    struct Picture {
        std::vector<uint8_t> bytes;
        movie::PictureFormat format;
        int64_t frameUs = 0;
        uint64_t seeks = 0;
        bool made = false;
        bool pending = false; // being made by a picture thread
    };
    struct PictureJob {
        std::shared_ptr<Picture> picture;
        movie::FramePtr frame;
    };

    ~Impl();

    void Work();
    void Publish(bool positioned);
    void Deliver();
    void StartSound(AudioOutput* output, double from);
    void StopSound();
    void Request(double seconds, bool bySeek = false);
    // A positioning done: its frame is shown, the read waiting for it goes on and the sink is given
    // the frame.
    void Settle(bool positioned, uint64_t request);
    // Takes the position asked for last on the calling thread when the worker would only pass
    // frames it has decoded ahead; false when the worker is to take it.
    bool StepHere();
    // Lets the lock go for its scope, with the decoder marked as the worker's meanwhile.
    class DecoderUse {
    public:
        DecoderUse(Impl& impl, std::unique_lock<std::mutex>& lock) : m_impl(impl), m_lock(lock) {
            impl.decoderInUse = true;
            lock.unlock();
        }
        ~DecoderUse() {
            m_lock.lock();
            m_impl.decoderInUse = false;
        }
        DecoderUse(const DecoderUse&) = delete;
        DecoderUse& operator=(const DecoderUse&) = delete;

    private:
        Impl& m_impl;
        std::unique_lock<std::mutex>& m_lock;
    };
    bool AheadIsMade() const;
    void MakeAhead(std::unique_lock<std::mutex>& lock);
    std::shared_ptr<Picture> TakeSpare();
    void Recycle(std::shared_ptr<Picture> picture);
    // Drops the pictures ahead that no longer name a frame to come in the form read.
    void PruneAhead();
    bool HasPictureFor(int64_t frameUs) const;
    // Decodes the frames ahead and hands their pictures to the picture threads; false when there
    // is nothing more to do.
    [[nodiscard]] bool QueuePictures(std::unique_lock<std::mutex>& lock);
    void MakePictures(movie::FramePicture& maker);
    void StopPictureThreads();
    [[nodiscard]] bool GetImage(const movie::PictureFormat& format, size_t bufferSize, uint8_t* buffer);
    double RunningPosition() const;
    double Clamp(double seconds) const;
    // Pause or Stop: a running clock stops where it is and that frame is asked for; a pause that
    // follows no run shows its frame again.
    [[nodiscard]] bool Halt(MovieState next);

    // Set by RenderFile, then only read.
    movie::MovieDecoder decoder; // used by the worker once it runs
    int32_t width = 0;
    int32_t height = 0;
    double frameTime = 0.0;
    double duration = -1.0;

    mutable std::mutex mutex;
    std::condition_variable wake;    // to the worker
    std::condition_variable settled; // to the driving thread
    std::thread worker;
    bool quit = false;
    MovieState state = MovieState::Stopped;
    double position = 0.0;       // while running: where the run started
    Clock::time_point runStart;  // while running: when it started
    uint64_t requested = 0;      // positionings asked for
    uint64_t completed = 0;      // positionings done
    int64_t targetUs = 0;        // the last one asked for
    bool targetBySeek = false;   // it must read the file again from there
    bool deliverPending = false; // the shown frame has yet to reach the sink
    // The worker is using the decoder with the lock let go, other than to decode frames ahead.
    bool decoderInUse = false;
    movie::FramePtr shown; // the frame at the position
    bool hasShown = false;
    bool shownOutOfMemory = false; // the positioning failed for want of memory
    bool shownDelivered = false;   // it has been handed to the sink (or there was none to take it)
    AudioOutput* audio = nullptr;
    bool audioChanged = false;
    // The form of the last picture read, made ahead for the frame after the shown one; the shown
    // frame's picture when it was made ahead; a buffer to make the next one in.
    bool readsPictures = false;
    movie::PictureFormat readFormat;
    std::deque<std::shared_ptr<Picture>> ahead; // in frame order
    std::shared_ptr<const Picture> shownPicture;
    std::vector<std::shared_ptr<Picture>> spares;

    // The picture threads, each with a picture maker of its own, and their work in order.
    std::vector<std::thread> pictureThreads;
    ThreadGrant pictureGrant; // the save's threads they run on
    std::vector<std::unique_ptr<movie::FramePicture>> pictureMakers;
    std::condition_variable jobWake;
    std::deque<PictureJob> jobs;
    size_t pictureThreadCount = 0; // the threads started, read by the worker
    bool stopPictureThreads = false;
    bool upcomingEnded = false; // no frame after the lookahead decodes

    // The video window; sinkMutex also keeps a sink from being called once it is detached.
    mutable std::mutex sinkMutex;
    VideoSink* sink = nullptr;
    int32_t windowLeft = 0;
    int32_t windowTop = 0;
    int32_t windowWidth = 0;
    int32_t windowHeight = 0;
    bool windowVisible = false;

    // The driving thread's, for pictures that were not made ahead.
    movie::FramePicture driverPicture;

    // The worker's own.
    movie::FramePicture workerPicture;
    movie::FrameConverter sinkConverter;
    std::vector<uint8_t> sinkRows;
    AudioOutput* soundOutput = nullptr; // the output started for the run
    bool soundTried = false;            // the sound of the run has been started, or found missing
};

MovieGraph::Impl::~Impl() {
    {
        std::lock_guard lock(mutex);
        quit = true;
    }
    wake.notify_all();
    jobWake.notify_all();
    if (worker.joinable())
        worker.join();
    for (std::thread& thread : pictureThreads)
        thread.join();
}

double MovieGraph::Impl::Clamp(double seconds) const {
    if (!(seconds > 0.0))
        return 0.0;
    return duration > 0.0 ? std::min(seconds, duration) : seconds;
}

double MovieGraph::Impl::RunningPosition() const {
    const double elapsed = std::chrono::duration<double>(Clock::now() - runStart).count();
    return Clamp(position + elapsed);
}

bool MovieGraph::Impl::Halt(MovieState next) {
    {
        std::lock_guard lock(mutex);
        if (!worker.joinable())
            return false;
        if (state == MovieState::Running) {
            // The frame at the position where the clock stopped, which may not have been shown yet.
            position = RunningPosition();
            Request(position);
        } else if (next == MovieState::Paused) {
            deliverPending = true;
        }
        state = next;
    }
    wake.notify_all();
    return true;
}

void MovieGraph::Impl::Request(double seconds, bool bySeek) {
    targetUs = ToMicroseconds(seconds);
    // A seek asked for stays asked for when a later position overtakes it.
    targetBySeek = targetBySeek || bySeek;
    ++requested;
}

bool MovieGraph::Impl::StepHere() {
    // The worker's own positioning, a run, a seek or another position waiting keep it to the worker;
    // frames decoded ahead meanwhile may be taken.
    if (state == MovieState::Running || decoderInUse || targetBySeek || requested != completed + 1 ||
        !decoder.StepAlongReady(targetUs))
        return false;
    Settle(true, requested);
    return true;
}

void MovieGraph::Impl::Settle(bool positioned, uint64_t request) {
    Publish(positioned);
    completed = request;
    deliverPending = state != MovieState::Stopped;
    settled.notify_all();
}

void MovieGraph::Impl::Publish(bool positioned) {
    shownDelivered = false;
    av_frame_unref(shown.get());
    const bool current = positioned && decoder.HasCurrent();
    hasShown = current && av_frame_ref(shown.get(), decoder.Current()) >= 0;
    shownOutOfMemory = (current && !hasShown) || (!positioned && decoder.OutOfMemory());
    upcomingEnded = false;
    // The old picture's buffer is taken again once no read is copying from it.
    Recycle(std::const_pointer_cast<Picture>(std::move(shownPicture)));
    shownPicture.reset();
    if (hasShown) {
        for (auto it = ahead.begin(); it != ahead.end(); ++it) {
            Picture& picture = **it;
            if ((picture.made || picture.pending) && picture.frameUs == decoder.CurrentUs() &&
                picture.seeks == decoder.SeekCount()) {
                shownPicture = std::move(*it);
                ahead.erase(it);
                break;
            }
        }
    }
    PruneAhead();
}

std::shared_ptr<MovieGraph::Impl::Picture> MovieGraph::Impl::TakeSpare() {
    if (spares.empty())
        return std::make_shared<Picture>();
    std::shared_ptr<Picture> picture = std::move(spares.back());
    spares.pop_back();
    return picture;
}

void MovieGraph::Impl::Recycle(std::shared_ptr<Picture> picture) {
    // Only a buffer no read copies from and no picture thread writes to; as many as can be ahead.
    if (picture && picture.use_count() == 1 && !picture->pending && spares.size() <= pictureThreadCount + 1)
        spares.push_back(std::move(picture));
}

void MovieGraph::Impl::PruneAhead() {
    const bool positioned = hasShown && decoder.HasCurrent();
    for (auto it = ahead.begin(); it != ahead.end();) {
        const Picture& picture = **it;
        if (picture.seeks == decoder.SeekCount() && picture.format == readFormat &&
            (!positioned || picture.frameUs > decoder.CurrentUs())) {
            ++it;
            continue;
        }
        Recycle(std::move(*it));
        it = ahead.erase(it);
    }
}

bool MovieGraph::Impl::HasPictureFor(int64_t frameUs) const {
    return std::any_of(ahead.begin(), ahead.end(), [&](const std::shared_ptr<Picture>& picture) {
        return picture->frameUs == frameUs && picture->seeks == decoder.SeekCount() &&
               picture->format == readFormat;
    });
}

bool MovieGraph::Impl::AheadIsMade() const {
    return HasPictureFor(decoder.LookaheadUs());
}

// Called with the lock held, and returns with it held.
void MovieGraph::Impl::MakeAhead(std::unique_lock<std::mutex>& lock) {
    std::shared_ptr<Picture> picture = TakeSpare();
    picture->format = readFormat;
    picture->frameUs = decoder.LookaheadUs();
    picture->seeks = decoder.SeekCount();
    {
        const DecoderUse use(*this, lock);
        const size_t bytes = movie::FramePicture::Bytes(width, height, picture->format.indexed);
        // A picture that cannot be made (nor its memory had) is marked tried, so that it is not tried again.
        picture->made = TryResize(picture->bytes, bytes) &&
                        workerPicture.Make(*decoder.Lookahead(), width, height, picture->format, bytes,
                                           picture->bytes.data());
    }
    ahead.push_back(std::move(picture));
    PruneAhead();
}

// Called with the lock held, and returns with it held. The frames ahead are the lookahead and as
// many after it as there are picture threads.
bool MovieGraph::Impl::QueuePictures(std::unique_lock<std::mutex>& lock) {
    PruneAhead();
    const size_t depth = pictureThreadCount + 1;
    for (size_t k = 0; k < depth; ++k) {
        if (k > 0 && k > decoder.UpcomingCount()) {
            if (upcomingEnded)
                return false;
            // The lock was let go: what came meanwhile is looked at again.
            lock.unlock();
            const bool decoded = decoder.FillUpcoming();
            lock.lock();
            upcomingEnded = !decoded;
            return true;
        }
        const int64_t frameUs = k == 0 ? decoder.LookaheadUs() : decoder.UpcomingUs(k - 1);
        if (HasPictureFor(frameUs))
            continue;
        std::shared_ptr<Picture> picture = TakeSpare();
        picture->format = readFormat;
        picture->frameUs = frameUs;
        picture->seeks = decoder.SeekCount();
        picture->made = false;
        movie::FramePtr frame(av_frame_clone(k == 0 ? decoder.Lookahead() : decoder.Upcoming(k - 1)));
        // A frame that cannot be held is tried no more, and made on the reading thread.
        picture->pending = bool(frame);
        if (frame) {
            jobs.push_back(PictureJob{picture, std::move(frame)});
            jobWake.notify_one();
        }
        ahead.push_back(std::move(picture));
        return true;
    }
    return false;
}

void MovieGraph::Impl::MakePictures(movie::FramePicture& maker) {
    std::unique_lock lock(mutex);
    for (;;) {
        jobWake.wait(lock, [&] { return quit || stopPictureThreads || !jobs.empty(); });
        if (quit || stopPictureThreads)
            return;
        PictureJob job = std::move(jobs.front());
        jobs.pop_front();
        lock.unlock();
        Picture& picture = *job.picture;
        const size_t bytes = movie::FramePicture::Bytes(width, height, picture.format.indexed);
        // A picture the memory runs out for is made again where it is read.
        bool made = false;
        try {
            made = TryResize(picture.bytes, bytes) &&
                   maker.Make(*job.frame, width, height, picture.format, bytes, picture.bytes.data());
        } catch (const std::bad_alloc&) {
        }
        job.frame.reset();
        lock.lock();
        picture.made = made;
        picture.pending = false;
        job.picture.reset();
        settled.notify_all();
    }
}

// Called on the driving thread without the lock. Pictures still waiting for a thread are marked
// not made, so that they are made where they are read.
void MovieGraph::Impl::StopPictureThreads() {
    {
        std::lock_guard lock(mutex);
        if (pictureThreads.empty())
            return;
        stopPictureThreads = true;
        for (PictureJob& job : jobs)
            job.picture->pending = false;
        jobs.clear();
        pictureThreadCount = 0;
    }
    jobWake.notify_all();
    for (std::thread& thread : pictureThreads)
        thread.join();
    pictureThreads.clear();
    pictureGrant.Release();
    pictureMakers.clear();
    std::lock_guard lock(mutex);
    stopPictureThreads = false;
    settled.notify_all();
}

void MovieGraph::Impl::Deliver() {
    shownDelivered = true;
    std::lock_guard sinkLock(sinkMutex);
    if (!sink || !windowVisible || !decoder.HasCurrent())
        return;
    const size_t rowBytes = size_t(width) * 4;
    if (!TryResize(sinkRows, rowBytes * size_t(height)) ||
        !sinkConverter.ToBottomUpBgr32(*decoder.Current(), width, height, sinkRows.data()))
        return;
    VideoFrame frame;
    frame.width = width;
    frame.height = height;
    frame.rowBytes = rowBytes;
    frame.rows = sinkRows.data();
    frame.position = double(decoder.CurrentUs()) / 1e6;
    sink->ShowFrame(frame);
}

// Sound plays only while running. Starting it reads the file again from the position, so that the
// sound the video decoding has already passed is not lost.
void MovieGraph::Impl::StartSound(AudioOutput* output, double from) {
    if (!output || decoder.AudioChannels() == 0)
        return;
    AudioFormat format;
    format.sampleRate = decoder.AudioSampleRate();
    format.channels = decoder.AudioChannels();
    if (!output->Start(format))
        return; // no device: the run goes on silent
    soundOutput = output;
    decoder.SetAudioOutput(output, ToMicroseconds(from));
    std::lock_guard lock(mutex);
    Request(from, true);
}

void MovieGraph::Impl::StopSound() {
    if (!soundOutput)
        return;
    decoder.SetAudioOutput(nullptr, 0);
    soundOutput->Stop();
    soundOutput = nullptr;
}

void MovieGraph::Impl::Work() {
    std::unique_lock lock(mutex);
    for (;;) {
        if (quit)
            break;
        const bool running = state == MovieState::Running;
        if (audioChanged || soundTried != running) {
            const bool restart = audioChanged;
            AudioOutput* output = audio;
            const double from = position;
            {
                const DecoderUse use(*this, lock);
                StopSound();
                if (running)
                    StartSound(output, from);
            }
            soundTried = running;
            if (restart) {
                audioChanged = false;
                settled.notify_all();
            }
            continue;
        }
        if (requested != completed) {
            const uint64_t request = requested;
            const int64_t target = targetUs;
            const bool bySeek = targetBySeek;
            targetBySeek = false;
            bool positioned = false;
            {
                const DecoderUse use(*this, lock);
                positioned = bySeek ? decoder.SeekToPosition(target) : decoder.PositionTo(target);
            }
            Settle(positioned, request);
            continue;
        }
        if (deliverPending) {
            deliverPending = false;
            {
                const DecoderUse use(*this, lock);
                Deliver();
            }
            continue;
        }
        if (state == MovieState::Running && decoder.HasCurrent() && !decoder.AtEnd()) {
            if (!decoder.HasLookahead()) {
                {
                    const DecoderUse use(*this, lock);
                    decoder.FillLookahead();
                }
                continue;
            }
            const auto due =
                runStart + std::chrono::microseconds(decoder.LookaheadUs() - ToMicroseconds(position));
            if (Clock::now() < due) {
                wake.wait_until(lock, due);
                continue;
            }
            bool advanced = false;
            {
                const DecoderUse use(*this, lock);
                advanced = decoder.Advance();
            }
            if (advanced) {
                Publish(true);
                // A frame that is already a frame time late is passed over, so that the picture
                // catches up with the clock.
                const double late = std::chrono::duration<double>(Clock::now() - due).count();
                deliverPending = !(frameTime > 0.0 && late > frameTime);
            }
            continue;
        }
        if (state == MovieState::Running && decoder.AtEnd() && !shownDelivered) {
            // However late, the run ends on its last frame.
            deliverPending = true;
            continue;
        }
        if (state != MovieState::Running && decoder.HasCurrent() && !decoder.HasLookahead() &&
            !decoder.AtEnd()) {
            // Paused or stopped: the next frame is made ready for a step forward.
            {
                const DecoderUse use(*this, lock);
                decoder.FillLookahead();
            }
            continue;
        }
        if (state != MovieState::Running && readsPictures && decoder.HasLookahead()) {
            // And its picture, while the last one read is being used; with picture threads, those
            // of the frames after it too.
            if (pictureThreadCount > 0) {
                if (QueuePictures(lock))
                    continue;
            } else if (!AheadIsMade()) {
                MakeAhead(lock);
                continue;
            }
        }
        wake.wait(lock);
    }
    lock.unlock();
    StopSound();
}

MovieGraph::MovieGraph() : m_impl(std::make_unique<Impl>()) {}

MovieGraph::~MovieGraph() = default;

Status MovieGraph::RenderFile(const std::string& path) {
    Impl& impl = *m_impl;
    if (impl.worker.joinable())
        return Status(StatusCode::Refused, "the graph already holds a movie");
    static std::once_flag quietLibraries;
    std::call_once(quietLibraries, [] { av_log_set_level(AV_LOG_QUIET); });
    impl.shown.reset(av_frame_alloc());
    if (!impl.shown)
        return Status(StatusCode::NoMemory, "out of memory");
    if (Status status = impl.decoder.Open(path); !status)
        return status;
    if (!impl.decoder.HasCurrent())
        return Status(StatusCode::Damaged, "no video frame decodes");
    impl.width = impl.decoder.Width();
    impl.height = impl.decoder.Height();
    impl.driverPicture.SetOrientation(impl.decoder.Orientation());
    impl.workerPicture.SetOrientation(impl.decoder.Orientation());
    impl.sinkConverter.SetOrientation(impl.decoder.Orientation());
    impl.frameTime = impl.decoder.FrameTime();
    impl.duration = impl.decoder.Duration();
    impl.windowWidth = impl.width;
    impl.windowHeight = impl.height;
    impl.Publish(true);
    try {
        impl.worker = std::thread([&impl] { impl.Work(); });
    } catch (...) {
        return Status(StatusCode::NoMemory, "the decoding thread cannot start");
    }
    return Status::Ok();
}

bool MovieGraph::GetFrameTime(double& seconds) const {
    if (!(m_impl->frameTime > 0.0))
        return false;
    seconds = m_impl->frameTime;
    return true;
}

bool MovieGraph::GetDuration(double& seconds) const {
    if (!(m_impl->duration >= 0.0))
        return false;
    seconds = m_impl->duration;
    return true;
}

bool MovieGraph::GetVideoSize(int32_t& width, int32_t& height) const {
    if (m_impl->width <= 0)
        return false;
    width = m_impl->width;
    height = m_impl->height;
    return true;
}

bool MovieGraph::GetPosition(double& seconds) const {
    Impl& impl = *m_impl;
    std::lock_guard lock(impl.mutex);
    if (!impl.worker.joinable())
        return false;
    seconds = impl.state == MovieState::Running ? impl.RunningPosition() : impl.position;
    return true;
}

bool MovieGraph::SetPosition(double seconds) {
    Impl& impl = *m_impl;
    {
        std::lock_guard lock(impl.mutex);
        if (!impl.worker.joinable())
            return false;
        impl.position = impl.Clamp(seconds);
        impl.runStart = Clock::now();
        impl.Request(impl.position);
        // A save reading frame after frame then waits for no other thread.
        (void)impl.StepHere();
    }
    impl.wake.notify_all();
    return true;
}

bool MovieGraph::Run() {
    Impl& impl = *m_impl;
    {
        std::lock_guard lock(impl.mutex);
        if (!impl.worker.joinable())
            return false;
        if (impl.state == MovieState::Running)
            return true;
        // From stopped the window has not shown the frame yet.
        impl.deliverPending = impl.state == MovieState::Stopped;
        impl.state = MovieState::Running;
        impl.runStart = Clock::now();
    }
    impl.wake.notify_all();
    return true;
}

bool MovieGraph::Pause() {
    return m_impl->Halt(MovieState::Paused);
}

bool MovieGraph::Stop() {
    return m_impl->Halt(MovieState::Stopped);
}

MovieState MovieGraph::GetState() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->state;
}

bool MovieGraph::Impl::GetImage(const movie::PictureFormat& format, size_t bufferSize, uint8_t* buffer) {
    if (!buffer || width <= 0 || bufferSize < movie::FramePicture::Bytes(width, height, format.indexed))
        return false;
    std::shared_ptr<const Picture> picture;
    movie::FramePtr frame;
    bool formatChanged = false;
    {
        std::unique_lock lock(mutex);
        if (!worker.joinable() ||
            !settled.wait_for(lock, kSettleTimeout, [&] { return completed == requested; }))
            return false;
        if (!hasShown) {
            if (shownOutOfMemory)
                NoteOutputError(OutputError::OutOfMemory);
            return false;
        }
        formatChanged = !readsPictures || !(readFormat == format);
        if (formatChanged) {
            readsPictures = true;
            readFormat = format;
        }
        // A picture under way on a picture thread is waited for.
        if (shownPicture && shownPicture->pending && shownPicture->format == format)
            (void)settled.wait_for(lock, kSettleTimeout,
                                   [&] { return !shownPicture || !shownPicture->pending; });
        if (shownPicture && shownPicture->made && shownPicture->format == format)
            picture = shownPicture;
        else
            frame.reset(av_frame_clone(shown.get()));
    }
    if (formatChanged)
        wake.notify_all();
    if (picture) {
        std::memcpy(buffer, picture->bytes.data(), picture->bytes.size());
        return true;
    }
    // A picture that fails for want of memory says so to the reading thread, which then need not
    // wait for it to come.
    if (frame && driverPicture.Make(*frame, width, height, format, bufferSize, buffer))
        return true;
    if (!frame || driverPicture.OutOfMemory())
        NoteOutputError(OutputError::OutOfMemory);
    return false;
}

size_t MovieGraph::CurrentImageBytes() const {
    return movie::FramePicture::Bytes(m_impl->width, m_impl->height, false);
}

bool MovieGraph::GetCurrentImage(size_t bufferSize, uint8_t* buffer) {
    return m_impl->GetImage(movie::PictureFormat{}, bufferSize, buffer);
}

size_t MovieGraph::IndexedImageBytes() const {
    return movie::FramePicture::Bytes(m_impl->width, m_impl->height, true);
}

bool MovieGraph::GetIndexedImage(const RgbQuad* colors, size_t bufferSize, uint8_t* buffer) {
    if (!colors)
        return false;
    movie::PictureFormat format;
    format.indexed = true;
    std::memcpy(format.colors, colors, sizeof(Palette));
    return m_impl->GetImage(format, bufferSize, buffer);
}

void MovieGraph::SetPictureThreads(int threads) {
    Impl& impl = *m_impl;
    const int64_t pixels = std::max<int64_t>(int64_t(impl.width) * impl.height, 1);
    const int bySize =
        int(std::clamp<int64_t>(kPictureThreadPixels / pixels, kPictureThreadsAtAnySize, kMaxPictureThreads));
    const size_t wanted = threads > 1 ? size_t(std::min(threads, bySize)) : 0;
    // The end of an output: the driving thread's picture maker lets its tables go (a movie's table
    // of every colour holds up to 18 MB).
    if (wanted == 0)
        impl.driverPicture.Release();
    if (wanted == impl.pictureThreads.size())
        return;
    impl.StopPictureThreads();
    if (wanted == 0 || !impl.worker.joinable())
        return;
    // The threads are the save's: as many of them as its budget has free.
    impl.pictureGrant = ThreadGrant(int(wanted));
    const size_t count = size_t(impl.pictureGrant.Count());
    // As many threads as can be had; none leaves the pictures to the graph's thread.
    try {
        for (size_t i = 0; i < count; ++i) {
            auto maker = std::make_unique<movie::FramePicture>();
            maker->SetOrientation(impl.decoder.Orientation());
            movie::FramePicture* own = maker.get();
            impl.pictureMakers.push_back(std::move(maker));
            impl.pictureThreads.emplace_back([&impl, own] {
                NameThisThread("tarvo-picture");
                impl.MakePictures(*own);
            });
        }
    } catch (...) {
    }
    impl.pictureGrant.Shrink(int(impl.pictureThreads.size()));
    {
        std::lock_guard lock(impl.mutex);
        impl.pictureThreadCount = impl.pictureThreads.size();
    }
    impl.wake.notify_all();
}

void MovieGraph::GetWindowPosition(int32_t& left, int32_t& top, int32_t& width, int32_t& height) const {
    std::lock_guard lock(m_impl->sinkMutex);
    left = m_impl->windowLeft;
    top = m_impl->windowTop;
    width = m_impl->windowWidth;
    height = m_impl->windowHeight;
}

void MovieGraph::SetWindowPosition(int32_t left, int32_t top, int32_t width, int32_t height) {
    Impl& impl = *m_impl;
    std::lock_guard lock(impl.sinkMutex);
    impl.windowLeft = left;
    impl.windowTop = top;
    impl.windowWidth = width;
    impl.windowHeight = height;
    if (impl.sink)
        impl.sink->PlaceWindow(left, top, width, height, impl.windowVisible);
}

void MovieGraph::SetWindowVisible(bool visible) {
    Impl& impl = *m_impl;
    {
        std::lock_guard lock(impl.sinkMutex);
        const bool shows = visible && !impl.windowVisible;
        impl.windowVisible = visible;
        if (impl.sink)
            impl.sink->PlaceWindow(impl.windowLeft, impl.windowTop, impl.windowWidth, impl.windowHeight,
                                   visible);
        if (!shows)
            return;
    }
    {
        std::lock_guard lock(impl.mutex);
        impl.deliverPending = impl.state != MovieState::Stopped;
    }
    impl.wake.notify_all();
}

bool MovieGraph::IsWindowVisible() const {
    std::lock_guard lock(m_impl->sinkMutex);
    return m_impl->windowVisible;
}

void MovieGraph::SetWindowOwner(VideoSink* owner) {
    Impl& impl = *m_impl;
    {
        std::lock_guard lock(impl.sinkMutex);
        impl.sink = owner;
        if (owner)
            owner->PlaceWindow(impl.windowLeft, impl.windowTop, impl.windowWidth, impl.windowHeight,
                               impl.windowVisible);
    }
    if (!owner)
        return;
    {
        std::lock_guard lock(impl.mutex);
        impl.deliverPending = impl.state != MovieState::Stopped;
    }
    impl.wake.notify_all();
}

uint64_t MovieGraph::SeekCount() const {
    return m_impl->decoder.SeekCount();
}

uint64_t MovieGraph::DecodedPacketCount() const {
    return m_impl->decoder.DecodedPackets();
}

uint64_t MovieGraph::DecodedFrameCount() const {
    return m_impl->decoder.DecodedFrames();
}

void MovieGraph::SetAudioOutput(AudioOutput* output) {
    Impl& impl = *m_impl;
    std::unique_lock lock(impl.mutex);
    if (!impl.worker.joinable()) {
        impl.audio = output;
        return;
    }
    // The worker stops the old output before it takes the new one.
    impl.audio = output;
    impl.audioChanged = true;
    impl.wake.notify_all();
    impl.settled.wait(lock, [&] { return !impl.audioChanged; });
}

} // namespace movie
