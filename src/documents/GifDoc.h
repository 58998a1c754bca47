#pragma once

#include "documents/FrameDoc.h"
#include "documents/ScriptExportState.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Frames a GIF opens with unless the environment's anyPalette is on.
constexpr int kMaxGifFrames = 1024;

// The message of a GIF refused for a global colour table of fewer than 256 entries.
extern const char kGifTableSizeMessage[];
// The message of a GIF refused for having no global colour table.
extern const char kGifNoGlobalTableMessage[];
// The message of a GIF opened with its first kMaxGifFrames frames only.
extern const char kGifFirstFramesMessage[];

struct GifReadingWorkspace;
struct GifDecodedFrame;
struct GifFrameHeader;
class GifDecodeAhead;
class GifFileReader;

// How the scan of a GIF file's blocks ended.
enum class GifScanEnd {
    Trailer,      // at the trailer: the file is whole
    Truncated,    // the file ended inside a block or before the trailer
    UnknownBlock, // a byte that starts no block
    TooLarge,     // a frame outside the logical screen beyond the limits of the pixel block
};

// An animated GIF file of 256 global colours (of 2 to 256 with the environment's anyPalette). The open scans
// the file once and records where each frame begins; each frame is then decoded from the file when it becomes
// the current one, into a picture of the frame's own size placed at m_nFrameLeft, m_nFrameTop on the logical
// screen.
class CGifDoc : public CFrameDoc, public ScriptExportState {
public:
    explicit CGifDoc(DocumentEnvironment& environment);
    ~CGifDoc() override;

    DocumentKind Kind() const override { return DocumentKind::Gif; }
    void ResetState() override;
    Status ReadStructure(const std::string& path) override;
    Status LoadFrame(const std::string& path = {}) override;

    // Decodes frames first to last on worker threads ahead of LoadFrame, which takes each as it
    // comes to it in that order; a frame out of that order (or of another file) ends the decoding
    // ahead. The document is the same as without. False, with nothing started, without a worker, for
    // fewer than two frames, or when the threads cannot be had.
    [[nodiscard]] bool DecodeAhead(int32_t first, int32_t last, int workers);
    void StopDecodingAhead();
    bool IsDecodingAhead() const { return m_pAhead != nullptr; }
    // Frames LoadFrame has taken as decoded ahead since the last DecodeAhead.
    int32_t FramesTakenAhead() const { return m_nTakenAhead; }

    Palette m_globalPalette = {};
    // Where each frame's blocks begin: its Graphic Control Extension, else its Image Descriptor.
    std::vector<uint32_t> m_frameOffsets;
    // The file name without folder and extension.
    std::string m_strTitle;
    int32_t m_nScreenWidth = 0;
    int32_t m_nScreenHeight = 0;
    int32_t m_nFrameLeft = 0;
    int32_t m_nFrameTop = 0;
    // Low four bits of the packed byte of the current frame's Graphic Control Extension.
    int32_t m_nFrameGifFlags = 0;

protected:
    Status OpenContent(const std::string& path) override;

private:
    // Opens the file in the workspace (the reader and the decoder, made at the first use and kept
    // for the next frames). The file is closed again at the end of each call.
    Status OpenInWorkspace(const std::string& path);
    // Walks the blocks behind the global colour table, recording the frames and the settings of the
    // first frames' Graphic Control Extensions, and the largest recorded image's pixel bytes;
    // framesLeftOut when the frame table's limit left frames out.
    GifScanEnd ScanFrames(GifFileReader& reader, uint64_t& largestImage, bool& framesLeftOut);

    // The frame's placement, flags (those of the frame before without a Graphic Control
    // Extension), size and colours into the document and the picture's header.
    void TakeFrameHeader(const GifFrameHeader& frame, BitmapInfo256& header);
    // A frame decoded ahead into the picture; false when it does not fit the block.
    bool TakeDecodedFrame(const GifDecodedFrame& decoded, BitmapInfo256& header);

    std::unique_ptr<GifReadingWorkspace> m_pWorkspace;
    std::unique_ptr<GifDecodeAhead> m_pAhead;
    int32_t m_nTakenAhead = 0;
};
