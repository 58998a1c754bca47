#pragma once

#include "documents/Document.h"
#include "documents/FrameDocState.h"

#include <string>

// The four kinds of document.
enum class DocumentKind { Movie, Gif, Bmp, Script };

// The failure of an allocation.
Status NoMemoryStatus();

// The base of the four document kinds: the shared state and the opening and closing steps.
class CFrameDoc : public CDocument, public FrameDocState {
public:
    explicit CFrameDoc(DocumentEnvironment& environment) : CDocument(environment) {}
    ~CFrameDoc() override;

    // Which of the four kinds the document is; code that treats the kinds apart asks here.
    virtual DocumentKind Kind() const = 0;

    // Reset, read the structure, load frame 0, count the document as open.
    Status OnOpenDocument(const std::string& path) override;
    // Release, and uncount a document that had opened.
    void OnCloseDocument() override;

    // Every member back to its default.
    virtual void ResetState();
    // Reads the file's header and structure, allocates the picture and the work headers.
    virtual Status ReadStructure(const std::string& path) = 0;
    // Reads frame m_nCurFrame into m_image; an empty path means the document's own.
    virtual Status LoadFrame(const std::string& path = {}) = 0;
    // Frees the picture and the work header blocks.
    virtual void FreeImages();
    // Fills the display-effects surface with the current frame scaled to the size of the inclusive
    // rectangle, glass and inversion applied. False when the surface cannot be made.
    [[nodiscard]] bool RenderEffects(int left, int top, int right, int bottom);

    bool HasOpened() const { return m_bOpened; }

protected:
    // The steps between the check that the file opens and the count: the kind's structure step,
    // frame 0, the drawing handle.
    virtual Status OpenContent(const std::string& path);
    // Counts the document as open and moves continuous playback on.
    void FinishOpen(bool movesAutoPlay);
    // Releases what the document holds and uncounts it.
    void CloseCommon(bool movesAutoPlay);
    // Allocates and locks the two work header blocks (effects zeroed, output for the palette).
    Status AllocateWorkHeaders();
    // The structure step of a document whose picture is one BMP file: the picture's blocks, the
    // work headers and the palettes (BmpFile.cpp).
    Status ReadBmpStructure(const std::string& file, uint32_t& pixelOffset);
    // The pixel block and work headers of a picture whose header is read, and its palettes.
    Status TakeBmpPicture(const BitmapInfo256& info);
    void ReleaseSurfaces();
    const std::string& PathOr(const std::string& path) const { return path.empty() ? m_strPathName : path; }

    bool m_bOpened = false;
};
