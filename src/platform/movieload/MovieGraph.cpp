/*
 * Forwards each call to an engine created by the movie module, which the constructor asks for.
 * When the module cannot be loaded or the engine cannot be created, m_engine stays null and each
 * call falls back to false, zero, Stopped or nothing. RenderFile is where the caller learns the
 * reason, so a graph can be constructed and used without checking first.
 */
#include "platform/movieload/MovieGraph.h"

#include "platform/io/ThreadBudget.h"
#include "platform/movieload/MovieModule.h"

MovieGraph::MovieGraph() {
    // Static because engines keep a reference to it: it must outlast each graph. Its functions
    // write to the program's own failure notes.
    static const MovieModuleHost host = {NoteOutputError, NoteAllocationFailure, ThreadBudget::State()};
    const MovieModuleEntry* entry = nullptr;
    // A failure here is not reported; create may also give nullptr, which leaves the graph in the
    // same state as a failed load.
    if (LoadMovieModule(entry))
        m_engine.reset(entry->create(&host));
}

MovieGraph::~MovieGraph() = default;

Status MovieGraph::RenderFile(const std::string& path) {
    if (m_engine)
        return m_engine->RenderFile(path);
    // There is no engine, so the loader is asked again to find out why. It loads only once and
    // repeats its stored answer, so this costs no second attempt.
    const MovieModuleEntry* entry = nullptr;
    if (Status status = LoadMovieModule(entry); !status)
        return status;
    // The module did load, so the missing engine means create returned nullptr, which it does when
    // memory runs out.
    return Status(StatusCode::NoMemory, "out of memory");
}

// Without an engine the test stops at the null pointer and the output keeps its old value.
bool MovieGraph::GetFrameTime(double& seconds) const {
    return m_engine && m_engine->GetFrameTime(seconds);
}

bool MovieGraph::GetDuration(double& seconds) const {
    return m_engine && m_engine->GetDuration(seconds);
}

bool MovieGraph::GetVideoSize(int32_t& width, int32_t& height) const {
    return m_engine && m_engine->GetVideoSize(width, height);
}

bool MovieGraph::GetPosition(double& seconds) const {
    return m_engine && m_engine->GetPosition(seconds);
}

bool MovieGraph::SetPosition(double seconds) {
    return m_engine && m_engine->SetPosition(seconds);
}

bool MovieGraph::Run() {
    return m_engine && m_engine->Run();
}

bool MovieGraph::Pause() {
    return m_engine && m_engine->Pause();
}

bool MovieGraph::Stop() {
    return m_engine && m_engine->Stop();
}

MovieState MovieGraph::GetState() const {
    return m_engine ? m_engine->GetState() : MovieState::Stopped;
}

size_t MovieGraph::CurrentImageBytes() const {
    return m_engine ? m_engine->CurrentImageBytes() : 0;
}

bool MovieGraph::GetCurrentImage(size_t bufferSize, uint8_t* buffer) {
    return m_engine && m_engine->GetCurrentImage(bufferSize, buffer);
}

size_t MovieGraph::IndexedImageBytes() const {
    return m_engine ? m_engine->IndexedImageBytes() : 0;
}

bool MovieGraph::GetIndexedImage(const RgbQuad* colors, size_t bufferSize, uint8_t* buffer) {
    return m_engine && m_engine->GetIndexedImage(colors, bufferSize, buffer);
}

void MovieGraph::SetPictureThreads(int threads) {
    if (m_engine)
        m_engine->SetPictureThreads(threads);
}

// Returns no success flag, so all four outputs are set to 0 without an engine rather than left
// unset.
void MovieGraph::GetWindowPosition(int32_t& left, int32_t& top, int32_t& width, int32_t& height) const {
    if (m_engine)
        m_engine->GetWindowPosition(left, top, width, height);
    else
        left = top = width = height = 0;
}

// Without an engine the rectangle is dropped, not remembered: GetWindowPosition still gives zeros
// afterwards.
void MovieGraph::SetWindowPosition(int32_t left, int32_t top, int32_t width, int32_t height) {
    if (m_engine)
        m_engine->SetWindowPosition(left, top, width, height);
}

void MovieGraph::SetWindowVisible(bool visible) {
    if (m_engine)
        m_engine->SetWindowVisible(visible);
}

bool MovieGraph::IsWindowVisible() const {
    return m_engine && m_engine->IsWindowVisible();
}

void MovieGraph::SetWindowOwner(VideoSink* owner) {
    if (m_engine)
        m_engine->SetWindowOwner(owner);
}

uint64_t MovieGraph::SeekCount() const {
    return m_engine ? m_engine->SeekCount() : 0;
}

uint64_t MovieGraph::DecodedPacketCount() const {
    return m_engine ? m_engine->DecodedPacketCount() : 0;
}

uint64_t MovieGraph::DecodedFrameCount() const {
    return m_engine ? m_engine->DecodedFrameCount() : 0;
}

void MovieGraph::SetAudioOutput(AudioOutput* output) {
    if (m_engine)
        m_engine->SetAudioOutput(output);
}
