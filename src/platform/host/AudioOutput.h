#pragma once

#include <cstddef>
#include <cstdint>

// Signed 16-bit interleaved samples.
struct AudioFormat {
    int32_t sampleRate = 0;
    int32_t channels = 0;
};

// Where a running movie's sound track goes. Start, Write and Stop are called on the movie's own
// thread, Write between a successful Start and the next Stop.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Opens the device for the format; false when there is none, and the movie then runs silent.
    [[nodiscard]] virtual bool Start(const AudioFormat& format) = 0;
    // Queues samples that belong at the movie position (seconds from the first video frame). Must
    // not wait for the device to play them.
    virtual void Write(const int16_t* samples, size_t frameCount, double position) = 0;
    // Ends the sound at once, dropping what is queued.
    virtual void Stop() = 0;
};

// No device: every movie runs silent.
class NullAudioOutput final : public AudioOutput {
public:
    [[nodiscard]] bool Start(const AudioFormat&) override { return false; }
    void Write(const int16_t*, size_t, double) override {}
    void Stop() override {}
};
