#pragma once

#include "documents/FrameDoc.h"

// A single uncompressed bitmap file: one frame in the file's own depth.
class CBmpDoc : public CFrameDoc {
public:
    explicit CBmpDoc(DocumentEnvironment& environment) : CFrameDoc(environment) {}

    DocumentKind Kind() const override { return DocumentKind::Bmp; }
    void ResetState() override;
    Status ReadStructure(const std::string& path) override;
    Status LoadFrame(const std::string& path = {}) override;

    uint32_t m_frameOffsets[1] = {};
};
