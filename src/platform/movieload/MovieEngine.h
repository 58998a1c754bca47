#pragma once

#include "platform/io/OutputError.h"
#include "platform/io/Status.h"
#include "platform/raster/AllocationFailure.h"

#include <cstddef>
#include <cstdint>
#include <string>

class AudioOutput;
class VideoSink;
struct RgbQuad;

enum class MovieState { Stopped, Paused, Running };

// What the movie module gives the core: one movie being played, with the calls of MovieGraph
// (MovieGraph.h says what each does). The module is built from the same sources as the program, so
// the types that cross (Status, std::string) are the same on both sides; nothing crossing throws.
class MovieEngine {
public:
    virtual ~MovieEngine() = default;

    virtual Status RenderFile(const std::string& path) = 0;
    [[nodiscard]] virtual bool GetFrameTime(double& seconds) const = 0;
    [[nodiscard]] virtual bool GetDuration(double& seconds) const = 0;
    [[nodiscard]] virtual bool GetVideoSize(int32_t& width, int32_t& height) const = 0;
    [[nodiscard]] virtual bool GetPosition(double& seconds) const = 0;
    [[nodiscard]] virtual bool SetPosition(double seconds) = 0;
    [[nodiscard]] virtual bool Run() = 0;
    [[nodiscard]] virtual bool Pause() = 0;
    [[nodiscard]] virtual bool Stop() = 0;
    virtual MovieState GetState() const = 0;
    virtual size_t CurrentImageBytes() const = 0;
    [[nodiscard]] virtual bool GetCurrentImage(size_t bufferSize, uint8_t* buffer) = 0;
    virtual size_t IndexedImageBytes() const = 0;
    [[nodiscard]] virtual bool GetIndexedImage(const RgbQuad* colors, size_t bufferSize, uint8_t* buffer) = 0;
    virtual void SetPictureThreads(int threads) = 0;
    virtual void GetWindowPosition(int32_t& left, int32_t& top, int32_t& width, int32_t& height) const = 0;
    virtual void SetWindowPosition(int32_t left, int32_t top, int32_t width, int32_t height) = 0;
    virtual void SetWindowVisible(bool visible) = 0;
    virtual bool IsWindowVisible() const = 0;
    virtual void SetWindowOwner(VideoSink* owner) = 0;
    virtual uint64_t SeekCount() const = 0;
    virtual uint64_t DecodedPacketCount() const = 0;
    virtual uint64_t DecodedFrameCount() const = 0;
    virtual void SetAudioOutput(AudioOutput* output) = 0;
};

struct ThreadBudgetState;

// What the module calls in the program: the reasons an allocation failed that the module's own
// copies of io and raster note on a thread calling it go to the program's, where the front end
// reads them; its threads come from the program's budget.
struct MovieModuleHost {
    void (*noteOutputError)(OutputError error);
    void (*noteAllocationFailure)(AllocationFailure failure);
    ThreadBudgetState* threadBudget;
};

// The one symbol the module exports, kMovieModuleEntry: a C function returning the module's entry.
// A module of another version is refused.
constexpr int kMovieModuleVersion = 2;
constexpr const char* kMovieModuleEntry = "tarvo_movie_module_entry";
struct MovieModuleEntry {
    int version;
    // A new engine, or nullptr when memory runs out. The host stays for the rest of the process.
    MovieEngine* (*create)(const MovieModuleHost* host);
};
using MovieModuleEntryFunction = const MovieModuleEntry* (*)();
