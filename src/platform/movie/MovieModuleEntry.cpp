// The movie module's one export: engines that are the FFmpeg graph.
#include "platform/io/OutputError.h"
#include "platform/io/ThreadBudget.h"
#include "platform/movie/MovieGraph.h"
#include "platform/movieload/MovieEngine.h"
#include "platform/movieload/MovieGraph.h"
#include "platform/raster/AllocationFailure.h"

#include <new>

namespace {

// Callers see the core's constants while the graph works with the module's own, so a change to one
// header alone stops the build here. Both pixel limits come to 1920 * 1080 * 4 = 8294400.
static_assert(::MovieGraph::kMaxPictureThreads == movie::MovieGraph::kMaxPictureThreads &&
              ::MovieGraph::kPictureThreadsAtAnySize == movie::MovieGraph::kPictureThreadsAtAnySize &&
              ::MovieGraph::kPictureThreadPixels == movie::MovieGraph::kPictureThreadPixels);

// Puts the module's graph behind the virtual interface the core calls. Calls that may allocate go
// through Carried, which hands failure reasons to the host; the rest forward directly.
class GraphEngine final : public MovieEngine {
public:
    // Keeps a reference to the host, not a copy, so the host must outlive the engine.
    explicit GraphEngine(const MovieModuleHost& host) : m_host(host) {}

    Status RenderFile(const std::string& path) override {
        return Carried([&] { return m_graph.RenderFile(path); });
    }
    bool GetFrameTime(double& seconds) const override { return m_graph.GetFrameTime(seconds); }
    bool GetDuration(double& seconds) const override { return m_graph.GetDuration(seconds); }
    bool GetVideoSize(int32_t& width, int32_t& height) const override {
        return m_graph.GetVideoSize(width, height);
    }
    bool GetPosition(double& seconds) const override { return m_graph.GetPosition(seconds); }
    bool SetPosition(double seconds) override {
        return Carried([&] { return m_graph.SetPosition(seconds); });
    }
    bool Run() override {
        return Carried([&] { return m_graph.Run(); });
    }
    bool Pause() override {
        return Carried([&] { return m_graph.Pause(); });
    }
    bool Stop() override {
        return Carried([&] { return m_graph.Stop(); });
    }
    MovieState GetState() const override { return m_graph.GetState(); }
    size_t CurrentImageBytes() const override { return m_graph.CurrentImageBytes(); }
    bool GetCurrentImage(size_t bufferSize, uint8_t* buffer) override {
        return Carried([&] { return m_graph.GetCurrentImage(bufferSize, buffer); });
    }
    size_t IndexedImageBytes() const override { return m_graph.IndexedImageBytes(); }
    bool GetIndexedImage(const RgbQuad* colors, size_t bufferSize, uint8_t* buffer) override {
        return Carried([&] { return m_graph.GetIndexedImage(colors, bufferSize, buffer); });
    }
    void SetPictureThreads(int threads) override {
        // Carried stores what the call returns, which cannot be void, so the lambda returns a true
        // that nobody reads.
        Carried([&] {
            m_graph.SetPictureThreads(threads);
            return true;
        });
    }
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
    // The result of a call that may allocate, once the reasons it noted are the program's.
    template <class Call>
    auto Carried(Call&& call) -> decltype(call()) {
        // The call runs first, since the reasons are noted on this thread while it works; its
        // result is returned unchanged whether or not a reason was found.
        auto result = call();
        // The module has its own copy of this per-thread note, which the program cannot see. It is
        // cleared once passed on, or the next carried call would report it again.
        if (const OutputError error = LastOutputError(); error != OutputError::None) {
            m_host.noteOutputError(error);
            ClearOutputError();
        }
        // Checked independently of the output error, so one call can pass on both. The note keeps
        // the first reason since the last clearing, so leaving it would also hide a later,
        // different one.
        if (const AllocationFailure failure = LastAllocationFailure(); failure != AllocationFailure::None) {
            m_host.noteAllocationFailure(failure);
            ClearAllocationFailure();
        }
        return result;
    }

    const MovieModuleHost& m_host;
    movie::MovieGraph m_graph;
};

// The create function of the entry. The caller owns the engine returned; nullptr means a missing
// host or no memory.
MovieEngine* CreateEngine(const MovieModuleHost* host) {
    if (!host)
        return nullptr;
    // Set before the engine is built, so that the graph is never constructed without the program's
    // shared thread budget in place.
    ThreadBudget::UseState(host->threadBudget);
    try {
        return new GraphEngine(*host);
    } catch (const std::bad_alloc&) {
        // Running out of memory becomes a null result, because no exception may cross into the
        // core.
        return nullptr;
    }
}

// Has static storage, so the pointer the loader keeps stays valid while the module is loaded. The
// loader compares the version before it uses the create function.
constexpr MovieModuleEntry kEntry = {kMovieModuleVersion, CreateEngine};

} // namespace

// C linkage keeps the name unmangled and default visibility exports it, so dlsym can find it; the
// name must match kMovieModuleEntry.
extern "C" __attribute__((visibility("default"))) const MovieModuleEntry* tarvo_movie_module_entry() {
    return &kEntry;
}
