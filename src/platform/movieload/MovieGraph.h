#pragma once

#include "platform/movieload/MovieEngine.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// A movie file being played: decodes its video (and sound) on threads of its own, holds the
// position in seconds from the first frame, shows the frame at the position in its video window
// and gives that frame as a picture. Every call comes from one thread, the one that drives it;
// frames reach the video window's sink on the graph's thread.
//
// The work is the movie module's (libtarvo_movie, which holds FFmpeg), loaded when the first graph
// is made (MovieModule.h), so that a process that opens no movie maps none of FFmpeg.
//
// Frame n is the picture whose presentation time is the last one at or before the position:
// positions are compared with the frames' times to the microsecond, so n * frame time finds frame
// n. Position 0 is the first frame, whatever time the stream starts at.
class MovieGraph {
public:
    MovieGraph();
    ~MovieGraph();
    MovieGraph(const MovieGraph&) = delete;
    MovieGraph& operator=(const MovieGraph&) = delete;

    // Builds the graph for a file that holds a video stream that decodes; fails for anything else,
    // and with the loader's reason when the movie module could not be loaded (then every other call
    // fails or does nothing). The graph starts stopped at position 0, its video window at the
    // video's size, hidden.
    Status RenderFile(const std::string& path);

    // False when the movie does not state the value.
    [[nodiscard]] bool GetFrameTime(double& seconds) const;
    [[nodiscard]] bool GetDuration(double& seconds) const;
    [[nodiscard]] bool GetVideoSize(int32_t& width, int32_t& height) const;

    // While running the position follows a steady clock from where the run started and stays at
    // the duration once it gets there.
    [[nodiscard]] bool GetPosition(double& seconds) const;
    // Clamped to 0 .. duration. Paused, the frame at the position is shown; running, the run goes
    // on from there.
    [[nodiscard]] bool SetPosition(double seconds);
    [[nodiscard]] bool Run();
    [[nodiscard]] bool Pause();
    [[nodiscard]] bool Stop();
    MovieState GetState() const;

    // Size of the packed picture GetCurrentImage writes.
    size_t CurrentImageBytes() const;
    // The frame at the position as a packed bottom-up picture of 32 bits: a 40-byte info header,
    // no colour entries, the rows, at the video size. Waits for a positioning still under way. Fails
    // for a buffer that is too small and while no frame can be given.
    //
    // While the graph is not running, its thread makes the picture of the frame after the position
    // ahead, in the form last read, so that a read after a step of one frame finds it made.
    [[nodiscard]] bool GetCurrentImage(size_t bufferSize, uint8_t* buffer);
    // Size of the packed picture GetIndexedImage writes.
    size_t IndexedImageBytes() const;
    // The same frame mapped onto a table of 256 colours, each pixel to its nearest entry (the lowest
    // index on a tie): a packed bottom-up 8-bit picture, the info header, the table, the rows.
    [[nodiscard]] bool GetIndexedImage(const RgbQuad* colors, size_t bufferSize, uint8_t* buffer);

    // While frame after frame is read in order (a save), the pictures of the next frames are made
    // ahead on that many threads of the graph's own, at most kMaxPictureThreads; 0 or 1 makes only
    // the next frame's, on the graph's thread. The pictures are the same either way. Each thread
    // holds a frame in full colour and one made, hence a limit by their size: as many threads as
    // hold kPictureThreadPixels in all (four at 1920 x 1080), kPictureThreadsAtAnySize at any size.
    static constexpr int kMaxPictureThreads = 8;
    static constexpr int kPictureThreadsAtAnySize = 4;
    static constexpr int64_t kPictureThreadPixels = int64_t(1920) * 1080 * kPictureThreadsAtAnySize;
    void SetPictureThreads(int threads);

    // The video window: its rectangle in the owner's client coordinates, whether it is shown, and
    // the owner's sink that receives the frames it shows.
    void GetWindowPosition(int32_t& left, int32_t& top, int32_t& width, int32_t& height) const;
    void SetWindowPosition(int32_t left, int32_t top, int32_t width, int32_t height);
    void SetWindowVisible(bool visible);
    bool IsWindowVisible() const;
    // nullptr detaches the window; once this returns, the previous sink is not called again.
    void SetWindowOwner(VideoSink* owner);

    // How many times the file has been sought since it was opened.
    uint64_t SeekCount() const;
    // How many video packets have been decoded since it was opened.
    uint64_t DecodedPacketCount() const;
    // How many video frames have come out of the decoder since it was opened.
    uint64_t DecodedFrameCount() const;

    // Where the sound goes while running; nullptr, the default, runs silent. The output must stay
    // until it is replaced or the graph is gone.
    void SetAudioOutput(AudioOutput* output);

private:
    std::unique_ptr<MovieEngine> m_engine; // nullptr when the module could not be loaded
};
