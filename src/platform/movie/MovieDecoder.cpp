#include "platform/movie/MovieDecoder.h"

#include "platform/host/AudioOutput.h"
#include "platform/io/CheckedAlloc.h"
#include "platform/io/InputFile.h"
#include "platform/io/ThreadBudget.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <string_view>

namespace movie {

namespace {

constexpr AVRational kMicroseconds = {1, 1000000};
// Decoding on this far is cheaper than any seek, whatever the key frames.
constexpr int64_t kAlwaysDecodeOnUs = 1000000;
// Beyond this a seek is made even when no key frame is known in between.
constexpr int64_t kMaxDecodeOnUs = 30000000;
// Receive errors in a row after which the decoder is taken as stuck.
constexpr int kMaxDecodeErrors = 1000;
// Frames decoded after a seek while looking for one that states its time.
constexpr size_t kMaxUnstampedFrames = 16;
// The most bytes of packets held from the last key frame while looking for the end.
constexpr size_t kMaxTailBytes = size_t(64) << 20;

// Demuxers of single pictures: a still image is not a movie.
bool IsStillPicture(const AVInputFormat* format) {
    const std::string_view name = format->name;
    return name == "image2" || name == "image2pipe" ||
           (name.size() > 5 && name.substr(name.size() - 5) == "_pipe");
}

// Containers whose every packet states its presentation time.
bool StatesEveryTime(const AVInputFormat* format) {
    const std::string_view name = format->name;
    return name.starts_with("mov,") || name.starts_with("matroska");
}

// Streams whose decoder passes over, when asked to, only frames that no other frame refers to.
// An H.264 frame marked so is never referred to. An HEVC one may still be by frames of a higher
// temporal layer, so HEVC qualifies only where its configuration record states a single layer.
bool SkipsUnreferencedFrames(const AVCodecParameters& codec) {
    if (codec.codec_id == AV_CODEC_ID_H264)
        return true;
    if (codec.codec_id != AV_CODEC_ID_HEVC || !codec.extradata || codec.extradata_size < 23 ||
        codec.extradata[0] != 1)
        return false;
    return ((codec.extradata[21] >> 3) & 7) == 1;
}

// Top-level boxes looked at for movie fragments before the file is taken as holding none.
constexpr int kMaxTopLevelBoxes = 1 << 16;

// Whether an MP4 (or QuickTime) file holds movie fragments. Their length comes from indexes (a
// segment index, the fragments' random access table) that the fragments need not agree with.
bool HoldsMovieFragments(const std::string& path) {
    InputFile file;
    if (!file.Open(path))
        return false;
    uint64_t offset = 0;
    for (int box = 0; box < kMaxTopLevelBoxes && offset + 8 <= file.Size(); ++box) {
        uint8_t head[16];
        if (!file.Seek(offset) || !file.ReadExact(head, 8))
            return false;
        if (std::memcmp(head + 4, "moof", 4) == 0)
            return true;
        uint64_t size = 0;
        for (int i = 0; i < 4; ++i)
            size = size << 8 | head[i];
        // A size of 1 is followed by the 64-bit size; 0 runs to the end of the file.
        if (size == 1) {
            if (!file.ReadExact(head + 8, 8))
                return false;
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = size << 8 | head[i];
        }
        if (size < 8)
            return false;
        offset += size;
    }
    return false;
}

bool IsUsableRate(AVRational rate) {
    return rate.num > 0 && rate.den > 0 && av_q2d(rate) <= 1000.0 && av_q2d(rate) >= 1.0 / 3600.0;
}

// Each decoding thread holds a context and a frame in flight, and delays the first picture by a
// frame, so a stream that decodes quickly gains nothing from FFmpeg's own choice (one more than the
// processors, up to 16): its bits and pixels per second say so. Measured here with 16 against 4: a
// 640 x 480 clip of 0.4 Mbit/s opened 12 ms later and saved 15 % slower, while one of 3 Mbit/s at
// 1280 x 720 decoded 1.5 times faster. (A seek into a long group of pictures of a light stream
// decodes about 7 % slower on 4.)
constexpr int kLightStreamThreads = 4;
constexpr double kLightStreamBitRate = 4e6;
constexpr double kLightStreamPixelRate = 640.0 * 480.0 * 30.0;

bool IsLightStream(const AVStream& stream, const AVFormatContext& format) {
    const AVCodecParameters& codec = *stream.codecpar;
    const double bitRate = codec.bit_rate > 0 ? double(codec.bit_rate) : double(format.bit_rate);
    const AVRational rate = IsUsableRate(stream.avg_frame_rate) ? stream.avg_frame_rate : stream.r_frame_rate;
    if (bitRate <= 0 || !IsUsableRate(rate) || codec.width <= 0 || codec.height <= 0)
        return false;
    return bitRate <= kLightStreamBitRate &&
           double(codec.width) * double(codec.height) * av_q2d(rate) <= kLightStreamPixelRate;
}

} // namespace

Status MovieDecoder::Open(const std::string& path) {
    AVFormatContext* raw = nullptr;
    if (const int error = avformat_open_input(&raw, path.c_str(), nullptr, nullptr); error < 0)
        return error == AVERROR(ENOENT)
                   ? Status(StatusCode::NotFound, "no such file")
                   : Status(StatusCode::WrongFormat, "not a movie container the program reads");
    m_format.reset(raw);
    if (IsStillPicture(m_format->iformat))
        return Status(StatusCode::WrongFormat, "a still picture, not a movie");
    m_fragmented = std::string_view(m_format->iformat->name).starts_with("mov,") && HoldsMovieFragments(path);
    if (avformat_find_stream_info(m_format.get(), nullptr) < 0)
        return Status(StatusCode::Damaged, "the movie's streams cannot be read");
    // Program and transport streams state times only in some packets and raw streams in none. The
    // times the library fills in for the others come from where a seek landed and can be a frame
    // off; frames are counted from stated times instead.
    if (m_format->iformat->flags & (AVFMT_TS_DISCONT | AVFMT_NOTIMESTAMPS))
        m_format->flags |= AVFMT_FLAG_NOFILLIN;

    // Cover art is a still picture beside the sound, not the movie's video.
    int best = av_find_best_stream(m_format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (best >= 0 && (m_format->streams[best]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        best = -1;
    for (unsigned i = 0; best < 0 && i < m_format->nb_streams; ++i) {
        const AVStream* stream = m_format->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            best = int(i);
    }
    if (best < 0)
        return Status(StatusCode::WrongFormat, "no video stream");
    m_videoIndex = best;
    if (!OpenVideoCodec())
        return Status(StatusCode::Unsupported, "the video's codec cannot be opened");
    m_canSkipFrames = StatesEveryTime(m_format->iformat) && SkipsUnreferencedFrames(*VideoStream()->codecpar);
    OpenAudioCodec();
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        if (int(i) != m_videoIndex && int(i) != m_audioIndex)
            m_format->streams[i]->discard = AVDISCARD_ALL;
    }

    m_packet.reset(av_packet_alloc());
    m_current.reset(av_frame_alloc());
    m_next.reset(av_frame_alloc());
    m_audioFrame.reset(av_frame_alloc());
    if (!m_packet || !m_current || !m_next || !m_audioFrame)
        return Status(StatusCode::NoMemory, "out of memory");

    MeasureFrameTime();
    const AVStream* stream = VideoStream();
    m_startTs = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    ResetAfterSeek();
    m_atStreamStart = true;
    if (!DecodeFrame(m_current.get(), m_currentPts)) {
        // A stream whose packets carry no key flags at all is decoded from its first packet.
        Status nothing(StatusCode::Damaged, "no video frame decodes");
        if (!m_skippedForKey || !SeekTo(m_startTs, true))
            return nothing;
        m_waitForKey = false;
        if (!DecodeFrame(m_current.get(), m_currentPts))
            return nothing;
    }
    m_hasCurrent = true;
    m_originPts = m_currentPts;
    m_startTs = std::min(m_startTs, m_originPts);
    m_width = m_current->width;
    m_height = m_current->height;
    if (m_width <= 0 || m_height <= 0)
        return Status(StatusCode::Damaged, "the video has no picture size");
    // Players turn the pictures as the stream's display matrix says.
    size_t matrixBytes = 0;
    if (const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &matrixBytes);
        matrix && matrixBytes >= 9 * sizeof(int32_t)) {
        int32_t values[9];
        std::memcpy(values, matrix, sizeof values);
        m_orientation = OrientationOfDisplayMatrix(values);
    }
    if (m_orientation.exchange)
        std::swap(m_width, m_height);

    MeasureDuration();
    return Status::Ok();
}

bool MovieDecoder::OpenVideoCodec() {
    const AVStream* stream = VideoStream();
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return false;
    m_video.reset(avcodec_alloc_context3(codec));
    if (!m_video || avcodec_parameters_to_context(m_video.get(), stream->codecpar) < 0)
        return false;
    m_video->pkt_timebase = stream->time_base;
    // At most the save's threads (FFmpeg's own choice would be one more than the processors).
    const int threads = ThreadBudget::Threads();
    m_video->thread_count =
        IsLightStream(*stream, *m_format) ? std::min(kLightStreamThreads, threads) : threads;
    m_video->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    return avcodec_open2(m_video.get(), codec, nullptr) >= 0;
}

void MovieDecoder::OpenAudioCodec() {
    const int index = av_find_best_stream(m_format.get(), AVMEDIA_TYPE_AUDIO, -1, m_videoIndex, nullptr, 0);
    if (index < 0)
        return;
    const AVStream* stream = m_format->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return;
    CodecPtr audio(avcodec_alloc_context3(codec));
    if (!audio || avcodec_parameters_to_context(audio.get(), stream->codecpar) < 0)
        return;
    audio->pkt_timebase = stream->time_base;
    if (avcodec_open2(audio.get(), codec, nullptr) < 0 || audio->sample_rate <= 0 ||
        audio->ch_layout.nb_channels <= 0)
        return;
    AVChannelLayout layout;
    m_audioChannels = std::min(audio->ch_layout.nb_channels, 2);
    av_channel_layout_default(&layout, m_audioChannels);
    SwrContext* resampler = nullptr;
    if (swr_alloc_set_opts2(&resampler, &layout, AV_SAMPLE_FMT_S16, audio->sample_rate, &audio->ch_layout,
                            audio->sample_fmt, audio->sample_rate, 0, nullptr) < 0)
        return;
    m_resampler.reset(resampler);
    if (swr_init(resampler) < 0) {
        m_resampler.reset();
        return;
    }
    m_audio = std::move(audio);
    m_audioIndex = index;
}

// The frame time is the spacing of the frames. The average rate (frames over length, as the
// container or the first frames state it) gives a variable rate its mean; the base rate of the
// timestamps is the exact spacing of a constant-rate stream, where the average is off when the last
// frame is shorter than the others, and is taken when the two agree to a per cent. The codec's rate
// and then frames over length follow when neither is stated.
void MovieDecoder::MeasureFrameTime() {
    const AVStream* stream = VideoStream();
    AVRational rate = stream->avg_frame_rate;
    if (IsUsableRate(rate) && IsUsableRate(stream->r_frame_rate) &&
        std::fabs(av_q2d(stream->r_frame_rate) / av_q2d(rate) - 1.0) < 0.01)
        rate = stream->r_frame_rate;
    if (!IsUsableRate(rate))
        rate = stream->r_frame_rate;
    if (!IsUsableRate(rate))
        rate = m_video->framerate;
    if (IsUsableRate(rate)) {
        m_frameTime = av_q2d(av_inv_q(rate));
        m_frameTicks = std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), stream->time_base));
    } else if (stream->nb_frames > 0 && stream->duration > 0) {
        m_frameTime = double(stream->duration) * av_q2d(stream->time_base) / double(stream->nb_frames);
        m_frameTicks = std::max<int64_t>(1, stream->duration / stream->nb_frames);
    }
}

// A container that states the video stream's own length is believed, but for a fragmented MP4 file.
// Otherwise (program streams, transport streams, Matroska, fragments) the last frame is found by decoding
// from the last key frame to the end, since estimates from bit rates or scattered timestamps are off by
// frames; the movie ends with the last frame's duration, or earlier where the container says the whole file
// ends within it.
void MovieDecoder::MeasureDuration() {
    const AVStream* stream = VideoStream();
    int64_t endPts = AV_NOPTS_VALUE;
    if (m_format->duration_estimation_method == AVFMT_DURATION_FROM_STREAM && !m_fragmented &&
        stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : m_originPts;
        endPts = start + stream->duration;
    } else {
        int64_t containerEnd = AV_NOPTS_VALUE;
        if (m_format->duration != AV_NOPTS_VALUE && m_format->duration > 0) {
            const int64_t start = m_format->start_time != AV_NOPTS_VALUE ? m_format->start_time : 0;
            containerEnd = av_rescale_q(start + m_format->duration, AV_TIME_BASE_Q, stream->time_base);
        }
        int64_t lastPts = 0;
        if (!FindEndOfVideo(lastPts, endPts))
            endPts = containerEnd;
        else if (m_format->duration_estimation_method == AVFMT_DURATION_FROM_STREAM &&
                 containerEnd != AV_NOPTS_VALUE && containerEnd > lastPts && containerEnd < endPts)
            endPts = containerEnd; // the container ends the last frame early
    }
    if (endPts != AV_NOPTS_VALUE && endPts > m_originPts)
        m_duration = double(endPts - m_originPts) * av_q2d(stream->time_base);

    // Back to the first frame when the search moved away from it.
    if (!m_hasCurrent || m_currentPts != m_originPts) {
        m_hasCurrent = false;
        m_hasNext = false;
        if (!SeekAndDecode(0))
            m_hasCurrent = false;
    }
}

bool MovieDecoder::FindEndOfVideo(int64_t& lastPts, int64_t& endPts) {
    const AVStream* stream = VideoStream();
    int64_t guess = INT64_MAX / 4;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        guess = m_startTs + stream->duration;
    else if (m_format->duration != AV_NOPTS_VALUE && m_format->duration > 0)
        guess = av_rescale_q(m_format->duration, AV_TIME_BASE_Q, stream->time_base) + m_startTs;
    m_hasCurrent = false;
    m_hasNext = false;
    int64_t margin = 0;
    const int64_t step = std::max<int64_t>(1, av_rescale_q(2, {1, 1}, stream->time_base));
    for (;;) {
        const bool toStart = guess - margin <= m_startTs;
        if (!SeekTo(guess - margin, toStart)) {
            if (toStart)
                return false;
            margin = margin == 0 ? step : margin * 4;
            continue;
        }
        // The last groups are decoded alone when their frames state the times to place them;
        // otherwise, and when they are too long to hold, every frame from the first key frame
        // after the seek.
        const TailRead tail = QueueFromLastKey();
        bool found = false;
        if (tail == TailRead::FromKey) {
            m_atStreamStart = false;
            found = DecodeToEnd();
        }
        if (!found && tail != TailRead::NoKey) {
            if (!SeekTo(guess - margin, toStart))
                return false;
            found = DecodeToEnd();
        }
        if (found) {
            m_hasCurrent = true;
            lastPts = m_lastPts;
            endPts = m_lastPts + m_lastDuration;
            return true;
        }
        if (toStart)
            return false;
        margin = margin == 0 ? step : margin * 4;
    }
}

// Decoded apart, since the call that finds the end leaves its frame empty: the last frame stays
// current, and is the first one when it is the only one.
bool MovieDecoder::DecodeToEnd() {
    int64_t pts = 0;
    bool found = false;
    while (DecodeFrame(m_next.get(), pts)) {
        found = true;
        av_frame_unref(m_current.get());
        av_frame_move_ref(m_current.get(), m_next.get());
        m_currentPts = pts;
    }
    return found;
}

MovieDecoder::TailRead MovieDecoder::QueueFromLastKey() {
    // From the key frame of the last group in which a packet states its time, so that the frames
    // can be placed.
    std::deque<PacketPtr> kept;
    size_t lastGroup = 0; // where the last group starts in kept
    size_t bytes = 0;
    while (av_read_frame(m_format.get(), m_packet.get()) >= 0) {
        if (m_packet->stream_index == m_videoIndex) {
            const bool key = (m_packet->flags & AV_PKT_FLAG_KEY) != 0;
            if (key) {
                NoteKeyPacket(*m_packet);
                lastGroup = kept.size();
            }
            if (m_packet->pts != AV_NOPTS_VALUE && lastGroup > 0 && !kept.empty()) {
                for (size_t i = 0; i < lastGroup; ++i)
                    bytes -= size_t(std::max(kept[i]->size, 0));
                kept.erase(kept.begin(), kept.begin() + std::ptrdiff_t(lastGroup));
                lastGroup = 0;
            }
            if (key || !kept.empty()) {
                bytes += size_t(std::max(m_packet->size, 0));
                PacketPtr packet(av_packet_alloc());
                if (!packet || bytes > kMaxTailBytes) {
                    av_packet_unref(m_packet.get());
                    return TailRead::TooLong;
                }
                av_packet_move_ref(packet.get(), m_packet.get());
                kept.push_back(std::move(packet));
            }
        }
        av_packet_unref(m_packet.get());
    }
    if (kept.empty())
        return TailRead::NoKey;
    m_queued = std::move(kept);
    return TailRead::FromKey;
}

int64_t MovieDecoder::ToUs(int64_t pts) const {
    return av_rescale_q_rnd(pts - m_originPts, VideoStream()->time_base, kMicroseconds,
                            AVRounding(AV_ROUND_DOWN | AV_ROUND_PASS_MINMAX));
}

int64_t MovieDecoder::ToTs(int64_t us) const {
    return m_originPts + av_rescale_q(us, kMicroseconds, VideoStream()->time_base);
}

void MovieDecoder::ResetAfterSeek() {
    avcodec_flush_buffers(m_video.get());
    if (m_audio)
        avcodec_flush_buffers(m_audio.get());
    m_waitForKey = true;
    m_skippedForKey = false;
    m_demuxEnded = false;
    m_flushSent = false;
    m_drained = false;
    m_hasLastPts = false;
    m_hasCurrent = false;
    m_hasNext = false;
    {
        std::lock_guard lock(m_readyMutex);
        m_ready.clear();
    }
    m_stamped.clear();
    m_queued.clear();
    m_runHasKey = false;
    m_hasReadBefore = false;
}

void MovieDecoder::BeginPositioning(int64_t targetUs) {
    m_outOfMemory = false;
    m_positioning = m_canSkipFrames;
    m_positionUs = targetUs;
    m_hasReadBefore = false;
}

bool MovieDecoder::MaySkip(const AVPacket& packet) {
    if (!m_positioning || packet.pts == AV_NOPTS_VALUE)
        return false;
    const bool skip = m_hasReadBefore && packet.pts < m_readBeforePts;
    if (!skip && ToUs(packet.pts) <= m_positionUs) {
        m_hasReadBefore = true;
        m_readBeforePts = packet.pts;
    }
    return skip;
}

void MovieDecoder::NoteKeyPacket(const AVPacket& packet) {
    if (packet.pts == AV_NOPTS_VALUE)
        return;
    KeyFrame& key = m_keys[packet.pts];
    key.seekTs = packet.dts != AV_NOPTS_VALUE ? std::min(packet.dts, packet.pts) : packet.pts;
    if (m_runHasKey && packet.pts > m_runKeyPts) {
        auto previous = m_keys.find(m_runKeyPts);
        if (previous != m_keys.end() && std::next(previous)->first == packet.pts)
            previous->second.nextFollows = true;
        m_keyInterval = std::max(m_keyInterval, packet.pts - m_runKeyPts);
    }
    m_runHasKey = true;
    m_runKeyPts = packet.pts;
}

// Frame times. A frame takes the time its packet states; one without, or one that does not come
// after the previous frame, follows the previous frame by its duration. The first frame after a
// seek may state none (program streams state times only here and there): the frames after it are
// decoded until one states its time, and the first ones are counted back from it. When none does,
// the frames cannot be placed and the caller seeks further back.
bool MovieDecoder::DecodeFrame(AVFrame* frame, int64_t& pts) {
    {
        std::lock_guard lock(m_readyMutex);
        if (!m_ready.empty()) {
            ReadyFrame& ready = m_ready.front();
            av_frame_unref(frame);
            av_frame_move_ref(frame, ready.frame.get());
            pts = ready.pts;
            m_ready.pop_front();
            return true;
        }
    }
    const bool decoded = DecodeNewFrame(frame, pts);
    AddReady(nullptr, 0);
    return decoded;
}

void MovieDecoder::AddReady(FramePtr frame, int64_t pts) {
    std::lock_guard lock(m_readyMutex);
    if (frame)
        m_ready.push_back(ReadyFrame{std::move(frame), pts});
    for (ReadyFrame& stamped : m_stamped)
        m_ready.push_back(std::move(stamped));
    m_stamped.clear();
}

bool MovieDecoder::DecodeNewFrame(AVFrame* frame, int64_t& pts) {
    for (;;) {
        if (!ReceiveFrame(frame))
            return false;
        if (m_hasLastPts || frame->pts != AV_NOPTS_VALUE) {
            pts = Stamp(*frame, frame->pts);
            return true;
        }
        if (StampFromLaterFrame(frame, pts))
            return true;
    }
}

int64_t MovieDecoder::FrameDuration(const AVFrame& frame) const {
    return frame.pkt_duration > 0 ? frame.pkt_duration : m_frameTicks;
}

int64_t MovieDecoder::Stamp(const AVFrame& frame, int64_t ts) {
    if (m_hasLastPts && (ts == AV_NOPTS_VALUE || ts <= m_lastPts))
        ts = m_lastPts + m_lastDuration;
    m_atStreamStart = false;
    m_hasLastPts = true;
    m_lastPts = ts;
    m_lastDuration = FrameDuration(frame);
    return ts;
}

bool MovieDecoder::StampFromLaterFrame(AVFrame* frame, int64_t& pts) {
    std::deque<FramePtr> unstamped;
    unstamped.emplace_back(av_frame_alloc());
    if (!unstamped.back()) {
        m_outOfMemory = true;
        return false;
    }
    av_frame_move_ref(unstamped.back().get(), frame);
    while (unstamped.back()->pts == AV_NOPTS_VALUE && unstamped.size() < kMaxUnstampedFrames) {
        FramePtr next(av_frame_alloc());
        if (!next || !ReceiveFrame(next.get()))
            break;
        unstamped.push_back(std::move(next));
    }
    // Counted back from the frame that states its time. Without one the frames cannot be placed,
    // unless they are the first of the stream.
    std::vector<int64_t> times(unstamped.size(), AV_NOPTS_VALUE);
    if (unstamped.back()->pts != AV_NOPTS_VALUE) {
        times.back() = unstamped.back()->pts;
        for (size_t i = times.size() - 1; i > 0; --i)
            times[i - 1] = times[i] - FrameDuration(*unstamped[i - 1]);
    } else if (m_atStreamStart) {
        times.front() = m_startTs;
    } else {
        return false;
    }
    for (size_t i = 0; i < unstamped.size(); ++i) {
        const int64_t ts = Stamp(*unstamped[i], times[i]);
        if (i == 0) {
            av_frame_move_ref(frame, unstamped[0].get());
            pts = ts;
        } else {
            m_stamped.push_back({std::move(unstamped[i]), ts});
        }
    }
    return true;
}

bool MovieDecoder::ReceiveFrame(AVFrame* frame) {
    int errors = 0;
    for (;;) {
        const int received = avcodec_receive_frame(m_video.get(), frame);
        if (received == 0) {
            m_decodedFrames.fetch_add(1, std::memory_order_relaxed);
            return true;
        }
        if (received == AVERROR_EOF) {
            m_drained = true;
            return false;
        }
        if (received == AVERROR(ENOMEM))
            m_outOfMemory = true;
        if (received != AVERROR(EAGAIN) && ++errors > kMaxDecodeErrors) {
            m_drained = true;
            return false;
        }
        if (m_demuxEnded) {
            if (m_flushSent) {
                m_drained = true;
                return false;
            }
            m_flushSent = true;
            (void)avcodec_send_packet(m_video.get(), nullptr);
            continue;
        }
        if (!ReadPacket()) {
            m_demuxEnded = true;
            continue;
        }
        if (m_packet->stream_index == m_videoIndex) {
            // After a seek only a key frame gives a whole picture.
            if (!m_waitForKey || (m_packet->flags & AV_PKT_FLAG_KEY)) {
                m_waitForKey = false;
                if (m_packet->flags & AV_PKT_FLAG_KEY)
                    NoteKeyPacket(*m_packet);
                m_decodedPackets.fetch_add(1, std::memory_order_relaxed);
                if (const bool skip = MaySkip(*m_packet); skip != m_skipping) {
                    m_skipping = skip;
                    m_video->skip_frame = skip ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
                }
                // A packet that does not decode is skipped; the stream goes on with the next one.
                if (avcodec_send_packet(m_video.get(), m_packet.get()) == AVERROR(ENOMEM))
                    m_outOfMemory = true;
            } else {
                m_skippedForKey = true;
            }
        } else if (m_packet->stream_index == m_audioIndex && m_audioOutput) {
            DecodeAudio(m_packet.get());
        }
        av_packet_unref(m_packet.get());
    }
}

bool MovieDecoder::ReadPacket() {
    if (m_queued.empty())
        return av_read_frame(m_format.get(), m_packet.get()) >= 0;
    av_packet_move_ref(m_packet.get(), m_queued.front().get());
    m_queued.pop_front();
    return true;
}

void MovieDecoder::SetAudioOutput(AudioOutput* output, int64_t fromUs) {
    m_audioOutput = m_audio ? output : nullptr;
    m_audioFromUs = fromUs;
}

void MovieDecoder::DecodeAudio(const AVPacket* packet) {
    if (avcodec_send_packet(m_audio.get(), packet) < 0)
        return;
    const AVRational timeBase = m_format->streams[m_audioIndex]->time_base;
    const int64_t originUs = av_rescale_q(m_originPts, VideoStream()->time_base, kMicroseconds);
    while (avcodec_receive_frame(m_audio.get(), m_audioFrame.get()) == 0) {
        const AVFrame& frame = *m_audioFrame;
        int64_t startUs = m_audioFromUs;
        if (frame.best_effort_timestamp != AV_NOPTS_VALUE)
            startUs = av_rescale_q(frame.best_effort_timestamp, timeBase, kMicroseconds) - originUs;
        const int64_t endUs = startUs + int64_t(frame.nb_samples) * 1000000 / frame.sample_rate;
        if (endUs > m_audioFromUs) {
            const int capacity = swr_get_out_samples(m_resampler.get(), frame.nb_samples);
            if (capacity > 0 && TryResize(m_samples, size_t(capacity) * size_t(m_audioChannels))) {
                uint8_t* out[1] = {reinterpret_cast<uint8_t*>(m_samples.data())};
                const int converted =
                    swr_convert(m_resampler.get(), out, capacity,
                                const_cast<const uint8_t**>(frame.extended_data), frame.nb_samples);
                if (converted > 0)
                    m_audioOutput->Write(m_samples.data(), size_t(converted), double(startUs) / 1e6);
            }
        }
        av_frame_unref(m_audioFrame.get());
    }
}

bool MovieDecoder::PositionTo(int64_t targetUs) {
    targetUs = std::max<int64_t>(targetUs, 0);
    BeginPositioning(targetUs);
    const bool positioned = m_hasCurrent && CurrentUs() <= targetUs && ShouldDecodeOn(targetUs)
                                ? DecodeOn(targetUs)
                                : SeekAndDecode(targetUs);
    m_positioning = false;
    return positioned;
}

bool MovieDecoder::SeekToPosition(int64_t targetUs) {
    targetUs = std::max<int64_t>(targetUs, 0);
    BeginPositioning(targetUs);
    const bool positioned = SeekAndDecode(targetUs);
    m_positioning = false;
    return positioned;
}

void MovieDecoder::FillLookahead() {
    if (!m_hasCurrent || m_hasNext || Exhausted())
        return;
    m_hasNext = DecodeFrame(m_next.get(), m_nextPts);
}

bool MovieDecoder::FillUpcoming() {
    if (!m_hasNext || m_drained)
        return false;
    FramePtr frame(av_frame_alloc());
    int64_t pts = 0;
    if (!frame || !DecodeNewFrame(frame.get(), pts)) {
        AddReady(nullptr, 0);
        return false;
    }
    // Frames stamped along with it come after it.
    AddReady(std::move(frame), pts);
    return true;
}

bool MovieDecoder::Advance() {
    FillLookahead();
    if (!m_hasNext)
        return false;
    std::swap(m_current, m_next);
    m_currentPts = m_nextPts;
    av_frame_unref(m_next.get());
    m_hasCurrent = true;
    m_hasNext = false;
    return true;
}

bool MovieDecoder::StepAlongReady(int64_t targetUs) {
    targetUs = std::max<int64_t>(targetUs, 0);
    if (!m_hasCurrent || !m_hasNext || CurrentUs() > targetUs || targetUs - CurrentUs() > kAlwaysDecodeOnUs)
        return false;
    if (LookaheadUs() > targetUs)
        return true;
    // As DecodeOn would: the lookahead and the ready frames at or before the target become current
    // in turn, and the first one after it the lookahead. Not by Advance: the lookahead is there
    // throughout, as FillUpcoming, which may be running, reads.
    std::lock_guard lock(m_readyMutex);
    size_t passed = 0;
    while (passed < m_ready.size() && ToUs(m_ready[passed].pts) <= targetUs)
        ++passed;
    if (passed == m_ready.size())
        return false;
    for (size_t i = 0; i <= passed; ++i) {
        std::swap(m_current, m_next);
        m_currentPts = m_nextPts;
        av_frame_unref(m_next.get());
        ReadyFrame& ready = m_ready.front();
        av_frame_move_ref(m_next.get(), ready.frame.get());
        m_nextPts = ready.pts;
        m_ready.pop_front();
    }
    return true;
}

bool MovieDecoder::DecodeOn(int64_t targetUs) {
    for (;;) {
        FillLookahead();
        if (!m_hasNext || LookaheadUs() > targetUs)
            return true;
        if (!Advance())
            return true;
    }
}

// Decoding on is chosen when the target is near, or when the index shows no key frame between
// the current frame and the target: a seek would land at or before the current frame anyway.
bool MovieDecoder::ShouldDecodeOn(int64_t targetUs) const {
    const int64_t gap = targetUs - CurrentUs();
    if (gap <= kAlwaysDecodeOnUs)
        return true;
    if (gap > kMaxDecodeOnUs)
        return false;
    AVStream* stream = VideoStream();
    const int entries = avformat_index_get_entries_count(stream);
    if (entries <= 0)
        return false;
    const int64_t targetTs = ToTs(targetUs);
    // An index that ends before the target may not know the key frames in between yet.
    const AVIndexEntry* last = avformat_index_get_entry(stream, entries - 1);
    if (!last || last->timestamp < targetTs)
        return false;
    const int key = av_index_search_timestamp(stream, targetTs, AVSEEK_FLAG_BACKWARD);
    const AVIndexEntry* entry = key >= 0 ? avformat_index_get_entry(stream, key) : nullptr;
    return !entry || entry->timestamp <= m_currentPts;
}

// Seeks to the key frame at or before the target and decodes forward. A key frame met before
// that is known to start the target's group is sought directly. Otherwise key frames are found by
// decoding timestamps, which for streams with reordered frames lie before the presentation times:
// when the first frame after a seek comes after the target, the seek goes back by one key-frame
// interval (a second while none is known) and again, then by growing steps, until it reaches the
// start of the stream. Program and transport streams are sought by searching packet times, which
// lands among the frames of a group rather than on its key frame: the first seek there already
// goes back by the interval, once it is known.
bool MovieDecoder::SeekAndDecode(int64_t targetUs) {
    const int64_t targetTs = ToTs(targetUs);
    bool done = false;
    if (SeekToKnownKey(targetTs, targetUs, done))
        return done;
    const int64_t second = std::max<int64_t>(m_frameTicks, av_rescale_q(1, {1, 1}, VideoStream()->time_base));
    int64_t margin = SeeksByPacketTimes() && m_keyInterval > 0 ? m_keyInterval + 4 * m_frameTicks : 0;
    for (int attempt = margin > 0 ? 1 : 0;; ++attempt) {
        const bool toStart = targetTs - margin <= m_startTs;
        bool sought = SeekTo(targetTs - margin, toStart);
        if (sought) {
            m_hasNext = DecodeFrame(m_next.get(), m_nextPts);
            // A seek by time to the start can land past the first frame in files without an index.
            if (toStart && (!m_hasNext || m_nextPts > m_originPts) && SeekToFirstByte())
                m_hasNext = DecodeFrame(m_next.get(), m_nextPts);
            if (m_hasNext && (LookaheadUs() <= targetUs || toStart)) {
                if (!Advance())
                    return false;
                return DecodeOn(targetUs);
            }
        }
        if (toStart)
            return false;
        // One interval and the frames a key frame's decoding time can lie before its presentation.
        const int64_t step = m_keyInterval > 0 ? m_keyInterval + 4 * m_frameTicks : second;
        margin = attempt < 3 ? margin + step : std::max(margin + step, margin * 4);
    }
}

// The key frame at or before the target is known to start the target's group when the next key
// frame was met right after it and lies past the target, or when the target is within one interval
// of it. The seek aims at its decoding time where seeks search packet times (program and transport
// streams) and at its presentation time where an index finds the key frame at or before a time;
// the first frame decoded must then be at or before the target, else the search by time takes over.
bool MovieDecoder::SeekToKnownKey(int64_t targetTs, int64_t targetUs, bool& done) {
    // Times are compared in microseconds, as frames are placed: the target in stream units may round
    // up onto a frame that comes after it.
    auto next = m_keys.upper_bound(targetTs);
    while (next != m_keys.begin() && ToUs(std::prev(next)->first) > targetUs)
        --next;
    if (next == m_keys.begin())
        return false;
    auto key = std::prev(next);
    const bool followed = key->second.nextFollows && next != m_keys.end();
    if (!followed && !(m_keyInterval > 0 && targetTs - key->first < m_keyInterval))
        return false;
    if (key->first <= m_startTs)
        return false;
    // Decoding on from the current frame is no longer than from the key frame.
    if (m_hasCurrent && m_currentPts >= key->first && CurrentUs() <= targetUs) {
        done = DecodeOn(targetUs);
        return true;
    }
    if (!SeekTo(SeeksByPacketTimes() ? key->second.seekTs : key->first, false))
        return false;
    m_hasNext = DecodeFrame(m_next.get(), m_nextPts);
    if (!m_hasNext || LookaheadUs() > targetUs)
        return false;
    done = Advance() && DecodeOn(targetUs);
    return true;
}

bool MovieDecoder::SeekToFirstByte() {
    if (m_format->iformat->flags & AVFMT_NO_BYTE_SEEK)
        return false;
    if (av_seek_frame(m_format.get(), -1, 0, AVSEEK_FLAG_BYTE) < 0)
        return false;
    m_seeks.fetch_add(1, std::memory_order_relaxed);
    ResetAfterSeek();
    m_atStreamStart = true;
    return true;
}

bool MovieDecoder::SeekTo(int64_t ts, bool toStart) {
    bool sought = false;
    if (toStart) {
        sought = av_seek_frame(m_format.get(), m_videoIndex, m_startTs, AVSEEK_FLAG_BACKWARD) >= 0 ||
                 avformat_seek_file(m_format.get(), -1, INT64_MIN, INT64_MIN, INT64_MIN, 0) >= 0;
        if (!sought && !(m_format->iformat->flags & AVFMT_NO_BYTE_SEEK))
            sought = av_seek_frame(m_format.get(), -1, 0, AVSEEK_FLAG_BYTE) >= 0;
    } else {
        sought = av_seek_frame(m_format.get(), m_videoIndex, ts, AVSEEK_FLAG_BACKWARD) >= 0;
    }
    if (sought) {
        m_seeks.fetch_add(1, std::memory_order_relaxed);
        ResetAfterSeek();
        m_atStreamStart = toStart;
    }
    return sought;
}

} // namespace movie
