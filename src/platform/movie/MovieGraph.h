#pragma once

#include "platform/io/Status.h"
#include "platform/movieload/MovieEngine.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class AudioOutput;
class VideoSink;
struct RgbQuad;

namespace movie {

// The movie module's graph, over FFmpeg, which the core's MovieGraph reaches through MovieEngine:
// its calls are the core's, and platform/movieload/MovieGraph.h says what each does. It decodes on
// threads of its own; every call comes from the one thread that drives it.
class MovieGraph {
public:
    MovieGraph();
    ~MovieGraph();
    MovieGraph(const MovieGraph&) = delete;
    MovieGraph& operator=(const MovieGraph&) = delete;

    Status RenderFile(const std::string& path);
    [[nodiscard]] bool GetFrameTime(double& seconds) const;
    [[nodiscard]] bool GetDuration(double& seconds) const;
    [[nodiscard]] bool GetVideoSize(int32_t& width, int32_t& height) const;
    [[nodiscard]] bool GetPosition(double& seconds) const;
    [[nodiscard]] bool SetPosition(double seconds);
    [[nodiscard]] bool Run();
    [[nodiscard]] bool Pause();
    [[nodiscard]] bool Stop();
    MovieState GetState() const;
    size_t CurrentImageBytes() const;
    [[nodiscard]] bool GetCurrentImage(size_t bufferSize, uint8_t* buffer);
    size_t IndexedImageBytes() const;
    [[nodiscard]] bool GetIndexedImage(const RgbQuad* colors, size_t bufferSize, uint8_t* buffer);

    // The same limits as the core's (MovieModuleEntry.cpp asserts it).
    static constexpr int kMaxPictureThreads = 8;
    static constexpr int kPictureThreadsAtAnySize = 4;
    static constexpr int64_t kPictureThreadPixels = int64_t(1920) * 1080 * kPictureThreadsAtAnySize;
    void SetPictureThreads(int threads);

    void GetWindowPosition(int32_t& left, int32_t& top, int32_t& width, int32_t& height) const;
    void SetWindowPosition(int32_t left, int32_t top, int32_t width, int32_t height);
    void SetWindowVisible(bool visible);
    bool IsWindowVisible() const;
    void SetWindowOwner(VideoSink* owner);
    uint64_t SeekCount() const;
    uint64_t DecodedPacketCount() const;
    uint64_t DecodedFrameCount() const;
    void SetAudioOutput(AudioOutput* output);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace movie
