#pragma once

#include "documents/GifBlocks.h"
#include "platform/io/ThreadBudget.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One frame decoded ahead: its header and its pixel block. Usable only when everything was read and
// every pixel decoded; anything else (a short file, corrupt data, no memory) is left to the reader
// of the frame, which decodes it again where its pixels go.
struct GifDecodedFrame {
    int32_t frame = -1;
    bool usable = false;
    GifFrameHeader header;
    std::vector<uint8_t> pixels; // the frame's pixels in data order (GifLzwDecoder::DecodeWhole)
    WorkBytes bytes;             // the pixels' share of the save's work bytes
};

// Where the frames of one GIF file are.
struct GifFrameSource {
    std::string path;
    std::vector<uint32_t> offsets; // each frame's first block
    Palette global = {};
    size_t largestImage = 0; // the pixel bytes a frame may take at most
};

// Frames of a GIF decoded on worker threads ahead of the one reading them, which takes them in
// order: each frame's image data stands alone. A bounded number of frames is decoded or being
// decoded at any time, and their buffers count against the save's work bytes: frames too large
// for two to be held are decoded one at a time, the next once the last is given back. The workers
// are threads of the save's budget. Each worker reads the file through a reader of its own,
// opening it for each frame.
class GifDecodeAhead {
public:
    GifDecodeAhead() = default;
    ~GifDecodeAhead();
    GifDecodeAhead(const GifDecodeAhead&) = delete;
    GifDecodeAhead& operator=(const GifDecodeAhead&) = delete;

    // Starts decoding frames first to last on up to `workers` threads; false when no worker can be
    // had.
    [[nodiscard]] bool Start(GifFrameSource source, int32_t first, int32_t last, int workers);
    const std::string& Path() const { return m_source.path; }
    // When `frame` is the next one in order: waits until it is decoded and hands it over (nothing
    // when there was no memory for it). Any other frame stops the workers and is false. The frame
    // goes back through Recycle.
    [[nodiscard]] bool Take(int32_t frame, std::unique_ptr<GifDecodedFrame>& decoded);
    void Recycle(std::unique_ptr<GifDecodedFrame> decoded);
    // Stops the workers and drops what they decoded.
    void Stop();

private:
    struct Workspace {
        GifFileReader reader;
        GifLzwDecoder decoder;
    };
    struct Slot {
        std::unique_ptr<GifDecodedFrame> decoded;
        bool ready = false;
    };
    void Work(Workspace& workspace);
    // A buffer for the next frame: a free one, or a new one while the work bytes hold it (the first
    // one always), or none when memory ran out; false when it must wait for one to be given back.
    bool TakeBuffer(std::unique_ptr<GifDecodedFrame>& decoded);
    void Decode(Workspace& workspace, int32_t frame, GifDecodedFrame& decoded) const;
    void JoinWorkers();

    GifFrameSource m_source;
    std::vector<std::unique_ptr<Workspace>> m_workspaces;
    ThreadGrant m_grant;
    std::vector<std::thread> m_workers;
    std::mutex m_mutex;
    std::condition_variable m_room;    // a worker may take a further frame
    std::condition_variable m_decoded; // a frame has been decoded
    std::vector<Slot> m_slots;         // frame f in slot f % m_window
    std::vector<std::unique_ptr<GifDecodedFrame>> m_free;
    int32_t m_buffers = 0; // buffers made
    int32_t m_nextToDecode = 0;
    int32_t m_nextToTake = 0;
    int32_t m_last = -1;
    int32_t m_window = 1; // frames decoded or being decoded ahead of the next one taken
    bool m_stop = true;
};
