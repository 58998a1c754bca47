#pragma once

#include "documents/FrameDoc.h"
#include "documents/MovieFrameStore.h"
#include "platform/host/ScreenCapture.h"
#include "platform/movieload/MovieGraph.h"

#include <cstdint>
#include <memory>
#include <string>

// A movie file. The movie graph decodes it and shows the frame at its position in its own video
// window; the document takes the frame time, duration and video size from the graph and brings a
// frame into m_image only when it is asked to, by reading the graph's current image or by copying
// the screen.
class CTarvoDoc : public CFrameDoc {
public:
    explicit CTarvoDoc(DocumentEnvironment& environment)
        : CFrameDoc(environment), m_pCapture(environment.screenCapture) {}
    ~CTarvoDoc() override;

    void OnCloseDocument() override;
    DocumentKind Kind() const override { return DocumentKind::Movie; }
    void ResetState() override;
    // The graph and the picture blocks, in place of a file's structure.
    Status ReadStructure(const std::string& path) override;
    // Positions the paused graph on frame m_nCurFrame and reads its image, its rows placed at the
    // start of the bits block as every kind keeps them (the command line steps this way; the movie
    // view moves the graph's position itself).
    Status LoadFrame(const std::string& path = {}) override;
    // Reads the frame at the graph's position into m_image, laid out as LoadFrame leaves it. Shows
    // "画像データが読み出せません" when reading fails.
    [[nodiscard]] bool ReadShownFrame();

    // Builds the graph for the file and takes frame time, duration and frame count from it.
    Status BuildGraph(const std::string& path);
    // Takes the video window's first size and the video size, allocates the picture blocks and
    // the work headers and sets up the output palette.
    Status PrepareImages();
    // Stops the graph, detaches and hides its video window and releases it.
    void ReleaseGraph();
    // Sets the video window to its first size while frames are read, once reading has failed.
    void EnlargeVideoWindow(const BitmapInfoHeader& header);
    // Sets the video window back to the header's size.
    void RestoreVideoWindow(const BitmapInfoHeader& header);

    // Brings the frame at the graph's position into m_image: copied from the screen rectangle (the
    // view's client rectangle in screen coordinates) when the capture option is on, else read from
    // the graph, as 32 bits or, given a colour table, as 8 bits on it. Shows
    // "画像データが読み出せません" when reading fails.
    [[nodiscard]] bool GrabFrame(const ScreenRect& rect, const RgbQuad* indexedColors = nullptr);
    // Reads the graph's current image into the bits block and its header into the header block,
    // retrying as a renderer that is still busy needs; mapped onto the colour table when one is given.
    [[nodiscard]] bool ReadCurrentImage(BitmapInfo256* header, uint8_t* bits,
                                        const RgbQuad* indexedColors = nullptr);
    // After an 8-bit grab, reads the frame at the position again at 32 bits, laid out as LoadFrame
    // leaves it, without a message.
    [[nodiscard]] bool RestoreFullColorFrame();
    // Copies the screen rectangle scaled to the video size into a 24-bit picture.
    void CaptureScreenImage(BitmapInfo256* header, uint8_t* bits, const ScreenRect& rect);

    // The screen services in place of the environment's; without any, frames are always read from
    // the graph.
    void SetScreenCapture(ScreenCapture* capture) { m_pCapture = capture; }
    // Whether grabs copy the screen instead of reading the graph.
    bool CapturesScreen() const { return m_pCapture && m_pCapture->UseCapture(); }
    // The position of frame n: n frame times, never beyond the duration.
    double FramePosition(int32_t frame) const;
    // The frame a position shows: the position in whole frame times, truncated.
    int32_t FrameAt(double position) const;
    // Moves the rows of a picture read from the graph to the start of the bits block, where every
    // other picture keeps them.
    void PlaceRowsAtStart();

    std::unique_ptr<MovieGraph> m_pGraph;
    double m_dFrameTime = 100.0;
    double m_dDuration = 0.0;
    int32_t m_nVideoWindowWidth = 0;
    int32_t m_nVideoWindowHeight = 0;
    int32_t m_nImageBytes = 0;
    int32_t m_bWindowEnlarged = 0;
    int32_t m_bImageReadFailed = 0;
    // The last picture read failed for want of memory.
    bool m_bReadOutOfMemory = false;
    // Known after each grab: the size of the picture's header (info header and colour entries)
    // and where its rows start in the bits block.
    int32_t m_nImageHeaderSize = 0;
    int32_t m_nImageBitsOffset = 0;
    // Frames a save has read ahead, while it runs.
    std::unique_ptr<MovieFrameStore> m_pFrameStore;

protected:
    Status OpenContent(const std::string& path) override;

private:
    ScreenCapture* m_pCapture = nullptr;
};
