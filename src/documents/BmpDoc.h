#pragma once

#include "documents/BmpLayout.h"
#include "documents/FrameDoc.h"

// A single bitmap file: one frame, in the file's own depth where the program shows it, else in the
// one its pixels become (BmpLayout.h).
class CBmpDoc : public CFrameDoc {
public:
    explicit CBmpDoc(DocumentEnvironment& environment) : CFrameDoc(environment) {}

    DocumentKind Kind() const override { return DocumentKind::Bmp; }
    void ResetState() override;
    Status ReadStructure(const std::string& path) override;
    Status LoadFrame(const std::string& path = {}) override;

    uint32_t m_frameOffsets[1] = {};
    // How the file stores its pixels.
    BmpLayout m_layout;

private:
    Status ReadLayoutStructure(const std::string& path);
    Status LoadDecodedFrame(const std::string& path);
};
