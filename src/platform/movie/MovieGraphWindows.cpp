/*
 * Stands in for the graph where nothing can be decoded: opening reports Unsupported, transport
 * calls and queries return false, and sizes and counters stay 0. The one state it keeps is the
 * window rectangle and visibility, held in Impl, so what the window setters store can be read back
 * even though no window is ever shown.
 */
#include "platform/movie/MovieGraph.h"

// A build without the movie libraries: no movie opens, and the graph holds nothing.

struct MovieGraph::Impl {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool visible = false;
};

MovieGraph::MovieGraph() : m_impl(std::make_unique<Impl>()) {}

// Defined here, after Impl is complete, because unique_ptr needs the full type to delete it.
MovieGraph::~MovieGraph() = default;

Status MovieGraph::RenderFile(const std::string& /*path*/) {
    return Status(StatusCode::Unsupported, "movies are not supported by this build");
}

// False leaves the caller's variable as it was, so the result must be tested before the value is
// used; the other queries with output parameters do the same.
bool MovieGraph::GetFrameTime(double& /*seconds*/) const {
    return false;
}

bool MovieGraph::GetDuration(double& /*seconds*/) const {
    return false;
}

bool MovieGraph::GetVideoSize(int32_t& /*width*/, int32_t& /*height*/) const {
    return false;
}

bool MovieGraph::GetPosition(double& /*seconds*/) const {
    return false;
}

bool MovieGraph::SetPosition(double /*seconds*/) {
    return false;
}

bool MovieGraph::Run() {
    return false;
}

bool MovieGraph::Pause() {
    return false;
}

bool MovieGraph::Stop() {
    return false;
}

MovieState MovieGraph::GetState() const {
    return MovieState::Stopped;
}

size_t MovieGraph::CurrentImageBytes() const {
    return 0;
}

bool MovieGraph::GetCurrentImage(size_t /*bufferSize*/, uint8_t* /*buffer*/) {
    return false;
}

size_t MovieGraph::IndexedImageBytes() const {
    return 0;
}

bool MovieGraph::GetIndexedImage(const RgbQuad* /*colors*/, size_t /*bufferSize*/, uint8_t* /*buffer*/) {
    return false;
}

void MovieGraph::SetPictureThreads(int /*threads*/) {}

void MovieGraph::GetWindowPosition(int32_t& left, int32_t& top, int32_t& width, int32_t& height) const {
    left = m_impl->left;
    top = m_impl->top;
    width = m_impl->width;
    height = m_impl->height;
}

// Replaces the whole state but carries the current visibility over: moving a visible window to 10,
// 20, 320, 240 leaves it visible.
void MovieGraph::SetWindowPosition(int32_t left, int32_t top, int32_t width, int32_t height) {
    *m_impl = Impl{left, top, width, height, m_impl->visible};
}

void MovieGraph::SetWindowVisible(bool visible) {
    m_impl->visible = visible;
}

bool MovieGraph::IsWindowVisible() const {
    return m_impl->visible;
}

void MovieGraph::SetWindowOwner(VideoSink* /*owner*/) {}

uint64_t MovieGraph::SeekCount() const {
    return 0;
}

uint64_t MovieGraph::DecodedPacketCount() const {
    return 0;
}

uint64_t MovieGraph::DecodedFrameCount() const {
    return 0;
}

void MovieGraph::SetAudioOutput(AudioOutput* /*output*/) {}
