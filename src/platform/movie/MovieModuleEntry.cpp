// The movie module's one export: engines that are the FFmpeg graph.
#include "platform/movie/MovieGraph.h"
#include "platform/movieload/MovieEngine.h"
#include "platform/movieload/MovieGraph.h"

#include <new>

namespace {

static_assert(::MovieGraph::kMaxPictureThreads == movie::MovieGraph::kMaxPictureThreads &&
              ::MovieGraph::kPictureThreadsAtAnySize == movie::MovieGraph::kPictureThreadsAtAnySize &&
              ::MovieGraph::kPictureThreadPixels == movie::MovieGraph::kPictureThreadPixels);

class GraphEngine final : public MovieEngine {
public:
    Status RenderFile(const std::string& path) override { return m_graph.RenderFile(path); }
    bool GetFrameTime(double& seconds) const override { return m_graph.GetFrameTime(seconds); }
    bool GetDuration(double& seconds) const override { return m_graph.GetDuration(seconds); }
    bool GetVideoSize(int32_t& width, int32_t& height) const override {
        return m_graph.GetVideoSize(width, height);
    }
    bool GetPosition(double& seconds) const override { return m_graph.GetPosition(seconds); }
    bool SetPosition(double seconds) override { return m_graph.SetPosition(seconds); }
    bool Run() override { return m_graph.Run(); }
    bool Pause() override { return m_graph.Pause(); }
    bool Stop() override { return m_graph.Stop(); }
    MovieState GetState() const override { return m_graph.GetState(); }
    size_t CurrentImageBytes() const override { return m_graph.CurrentImageBytes(); }
    bool GetCurrentImage(size_t bufferSize, uint8_t* buffer) override {
        return m_graph.GetCurrentImage(bufferSize, buffer);
    }
    size_t IndexedImageBytes() const override { return m_graph.IndexedImageBytes(); }
    bool GetIndexedImage(const RgbQuad* colors, size_t bufferSize, uint8_t* buffer) override {
        return m_graph.GetIndexedImage(colors, bufferSize, buffer);
    }
    void SetPictureThreads(int threads) override { m_graph.SetPictureThreads(threads); }
    void GetWindowPosition(int32_t& left, int32_t& top, int32_t& width, int32_t& height) const override {
        m_graph.GetWindowPosition(left, top, width, height);
    }
    void SetWindowPosition(int32_t left, int32_t top, int32_t width, int32_t height) override {
        m_graph.SetWindowPosition(left, top, width, height);
    }
    void SetWindowVisible(bool visible) override { m_graph.SetWindowVisible(visible); }
    bool IsWindowVisible() const override { return m_graph.IsWindowVisible(); }
    void SetWindowOwner(VideoSink* owner) override { m_graph.SetWindowOwner(owner); }
    uint64_t SeekCount() const override { return m_graph.SeekCount(); }
    uint64_t DecodedPacketCount() const override { return m_graph.DecodedPacketCount(); }
    uint64_t DecodedFrameCount() const override { return m_graph.DecodedFrameCount(); }
    void SetAudioOutput(AudioOutput* output) override { m_graph.SetAudioOutput(output); }

private:
    movie::MovieGraph m_graph;
};

MovieEngine* CreateEngine() {
    try {
        return new GraphEngine;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

constexpr MovieModuleEntry kEntry = {kMovieModuleVersion, CreateEngine};

} // namespace

extern "C" __attribute__((visibility("default"))) const MovieModuleEntry* tarvo_movie_module_entry() {
    return &kEntry;
}
