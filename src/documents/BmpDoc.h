#pragma once

#include "documents/BmpLayout.h"
#include "documents/FrameDoc.h"

// A single bitmap file: one frame, in the file's own depth where the program shows it, else in the
// one its pixels become (BmpLayout.h).
class CBmpDoc : public CFrameDoc {
public:
    explicit CBmpDoc(DocumentEnvironment& environment) : CFrameDoc(environment) {}

    void ResetState() override;
    [[nodiscard]] bool ReadStructure(const std::string& path) override;
    [[nodiscard]] bool LoadFrame(const std::string& path = {}) override;

    uint32_t m_frameOffsets[1] = {};
    // How the file stores its pixels.
    BmpLayout m_layout;

private:
    [[nodiscard]] bool ReadLayoutStructure(const std::string& path);
    [[nodiscard]] bool LoadDecodedFrame(const std::string& path);
};
