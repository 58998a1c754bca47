#pragma once

#include "platform/io/Status.h"
#include "platform/movie/FfmpegHandles.h"
#include "platform/movie/FrameOrientation.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class AudioOutput;

namespace movie {

// The video stream of a movie file, decoded frame by frame and positioned exactly. Times are
// microseconds from the first frame's presentation time. Used by one thread at a time, but for
// StepAlongReady, which another thread may call while FillUpcoming runs.
class MovieDecoder {
public:
    // Opens the file, picks its video stream and decodes the first frame, then measures the movie.
    // Fails for anything that is not a movie: no such file, no container, no video stream, a still
    // picture, nothing that decodes.
    Status Open(const std::string& path);

    // The size the pictures are shown at: turned as Orientation says.
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // How the decoded frames are turned to be shown.
    const FrameOrientation& Orientation() const { return m_orientation; }
    // Seconds per frame; 0 when the stream states no rate.
    double FrameTime() const { return m_frameTime; }
    // Seconds from the first frame to the end of the last; negative when unknown.
    double Duration() const { return m_duration; }

    // Makes the current frame the last one whose presentation time is at or before the target.
    // Decodes on from the current frame when no key frame lies between, else seeks. False when no
    // frame can be decoded there.
    [[nodiscard]] bool PositionTo(int64_t targetUs);
    // The same, always by a seek, so that the demuxer reads the whole file again from there.
    [[nodiscard]] bool SeekToPosition(int64_t targetUs);
    // What PositionTo does for a target at most a second past the current frame when the frames up
    // to the one after the target's are decoded already, done without decoding; false, with nothing
    // changed, when it would decode. It may run on another thread while FillUpcoming decodes (and
    // alongside no other call).
    [[nodiscard]] bool StepAlongReady(int64_t targetUs);
    // Decodes the frame after the current one, unless it is there already or the stream has ended.
    void FillLookahead();
    // The frame after the current one becomes current; false at the end of the stream.
    [[nodiscard]] bool Advance();

    bool HasCurrent() const { return m_hasCurrent; }
    // The last positioning failed for want of memory.
    bool OutOfMemory() const { return m_outOfMemory; }
    const AVFrame* Current() const { return m_current.get(); }
    int64_t CurrentUs() const { return ToUs(m_currentPts); }
    bool HasLookahead() const { return m_hasNext; }
    const AVFrame* Lookahead() const { return m_next.get(); }
    int64_t LookaheadUs() const { return ToUs(m_nextPts); }
    // Frames after the lookahead, decoded already: Upcoming(0) follows the lookahead. FillUpcoming
    // decodes one more unless the stream has ended; false when it has.
    [[nodiscard]] bool FillUpcoming();
    size_t UpcomingCount() const { return m_hasNext ? m_ready.size() : 0; }
    const AVFrame* Upcoming(size_t i) const { return m_ready[i].frame.get(); }
    int64_t UpcomingUs(size_t i) const { return ToUs(m_ready[i].pts); }
    // The current frame is the last one of the stream.
    bool AtEnd() const { return m_hasCurrent && !m_hasNext && Exhausted(); }

    // Seeks made since the file was opened; may be read from any thread.
    uint64_t SeekCount() const { return m_seeks.load(std::memory_order_relaxed); }
    // Video packets given to the decoder since the file was opened; may be read from any thread.
    uint64_t DecodedPackets() const { return m_decodedPackets.load(std::memory_order_relaxed); }
    // Video frames the decoder has given back since the file was opened; may be read from any thread.
    uint64_t DecodedFrames() const { return m_decodedFrames.load(std::memory_order_relaxed); }

    // The sound track's format for an audio output; channels 0 when the movie has no sound.
    int AudioSampleRate() const { return m_audio ? m_audio->sample_rate : 0; }
    int AudioChannels() const { return m_audio ? m_audioChannels : 0; }
    // Sound met while decoding goes to the output from the position on; nullptr drops it.
    void SetAudioOutput(AudioOutput* output, int64_t fromUs);

private:
    [[nodiscard]] bool OpenVideoCodec();
    void OpenAudioCodec();
    void MeasureFrameTime();
    void MeasureDuration();
    [[nodiscard]] bool FindEndOfVideo(int64_t& lastPts, int64_t& endPts);
    enum class TailRead { FromKey, NoKey, TooLong };
    // Reads the packets to the end of the file without decoding them, noting the key frames, and
    // queues those from the last key frame on (or an earlier one) for the decoder.
    TailRead QueueFromLastKey();
    // Decodes to the end of the stream; the last frame becomes current. False when none decodes.
    [[nodiscard]] bool DecodeToEnd();

    // The next frame in presentation order, with its time made whole and increasing.
    [[nodiscard]] bool DecodeFrame(AVFrame* frame, int64_t& pts);
    // The same for a frame not yet decoded; frames that decoding it stamps as well go to m_ready.
    [[nodiscard]] bool DecodeNewFrame(AVFrame* frame, int64_t& pts);
    // The next frame out of the decoder, reading packets as it needs them.
    [[nodiscard]] bool ReceiveFrame(AVFrame* frame);
    // The next packet of the file, or of those queued from it.
    [[nodiscard]] bool ReadPacket();
    int64_t Stamp(const AVFrame& frame, int64_t ts);
    [[nodiscard]] bool StampFromLaterFrame(AVFrame* frame, int64_t& pts);
    int64_t FrameDuration(const AVFrame& frame) const;
    void DecodeAudio(const AVPacket* packet);
    [[nodiscard]] bool SeekAndDecode(int64_t targetUs);
    // Seeks to the key frame known to start the target's group, when one is known.
    [[nodiscard]] bool SeekToKnownKey(int64_t targetTs, int64_t targetUs, bool& done);
    void NoteKeyPacket(const AVPacket& packet);
    [[nodiscard]] bool SeekTo(int64_t ts, bool toStart);
    [[nodiscard]] bool SeekToFirstByte();
    void ResetAfterSeek();
    [[nodiscard]] bool DecodeOn(int64_t targetUs);
    bool ShouldDecodeOn(int64_t targetUs) const;
    void BeginPositioning(int64_t targetUs);
    // Whether the decoder may pass over the packet's frame if no other frame refers to it; notes
    // the packet's time.
    bool MaySkip(const AVPacket& packet);

    // Nothing more comes out of the decoder.
    bool Exhausted() const { return m_drained && m_ready.empty(); }
    int64_t ToUs(int64_t pts) const;
    int64_t ToTs(int64_t us) const;
    AVStream* VideoStream() const { return m_format->streams[m_videoIndex]; }
    // Seeks search the packets' times (program and transport streams) and land among the frames of
    // a group rather than on its key frame.
    bool SeeksByPacketTimes() const { return (m_format->iformat->flags & AVFMT_TS_DISCONT) != 0; }

    FormatPtr m_format;
    CodecPtr m_video;
    CodecPtr m_audio;
    PacketPtr m_packet;
    FramePtr m_current;
    FramePtr m_next;
    int m_videoIndex = -1;
    int m_audioIndex = -1;

    int m_width = 0;
    int m_height = 0;
    FrameOrientation m_orientation;
    double m_frameTime = 0.0;
    double m_duration = -1.0;
    int64_t m_frameTicks = 1;  // one frame in stream time base units
    int64_t m_originPts = 0;   // presentation time of the first frame
    int64_t m_startTs = 0;     // where a seek to the beginning aims
    bool m_fragmented = false; // an MP4 file of movie fragments

    bool m_hasCurrent = false;
    int64_t m_currentPts = 0;
    bool m_hasNext = false;
    int64_t m_nextPts = 0;

    // Frames decoded ahead while their times were found, with those times.
    struct ReadyFrame {
        FramePtr frame;
        int64_t pts;
    };
    std::deque<ReadyFrame> m_ready;
    // Guards m_ready where StepAlongReady takes frames from its front while FillUpcoming adds them.
    std::mutex m_readyMutex;
    // Frames stamped along with the one being decoded, before they go to m_ready.
    std::deque<ReadyFrame> m_stamped;
    // Puts the frames stamped along at the end of m_ready, after `frame` when there is one.
    void AddReady(FramePtr frame, int64_t pts);

    // Packets read ahead, decoded before the file's next ones.
    std::deque<PacketPtr> m_queued;

    // Decoding state since the last seek.
    bool m_waitForKey = true;
    bool m_atStreamStart = false; // the next frame is the first of the stream
    bool m_skippedForKey = false;
    bool m_demuxEnded = false;
    bool m_flushSent = false;
    bool m_drained = false;
    bool m_hasLastPts = false;
    int64_t m_lastPts = 0;
    int64_t m_lastDuration = 0;

    bool m_outOfMemory = false;

    std::atomic<uint64_t> m_seeks = 0;
    std::atomic<uint64_t> m_decodedPackets = 0;
    std::atomic<uint64_t> m_decodedFrames = 0;

    // Key frames met so far, by presentation time: the time a seek aims at to land on them, and
    // whether the next key frame in the table was met right after, with none between.
    struct KeyFrame {
        int64_t seekTs = 0;
        bool nextFollows = false;
    };
    std::map<int64_t, KeyFrame> m_keys;
    // The longest spacing of two key frames met one after the other; 0 while not known.
    int64_t m_keyInterval = 0;
    // The last key frame met since the last seek.
    bool m_runHasKey = false;
    int64_t m_runKeyPts = 0;

    // Positioning passes over frames that no other frame refers to, where the container states
    // every packet's time and the decoder tells such frames: a frame whose packet comes after one
    // (read since the positioning began or the last seek) with a later time at or before the
    // target cannot be the target, and nothing decoded later needs it.
    bool m_canSkipFrames = false;
    bool m_positioning = false;
    int64_t m_positionUs = 0;
    bool m_hasReadBefore = false;
    int64_t m_readBeforePts = 0; // the latest packet time read at or before the target
    bool m_skipping = false;     // the decoder is told to pass over frames nothing refers to

    // Sound.
    AudioOutput* m_audioOutput = nullptr;
    int64_t m_audioFromUs = 0;
    int m_audioChannels = 0;
    ResamplerPtr m_resampler;
    FramePtr m_audioFrame;
    std::vector<int16_t> m_samples;
};

} // namespace movie
