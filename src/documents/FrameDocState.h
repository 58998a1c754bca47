#pragma once

#include "documents/FrameImage.h"
#include "documents/SaveSettings.h"
#include "platform/raster/DibSurface.h"
#include "platform/raster/DrawDib.h"

#include <cstdint>
#include <memory>

// Palette modes (exactly one is set) and display effects of the flag word.
constexpr uint32_t FDF_PAL_STANDARD = 0x001;
constexpr uint32_t FDF_PAL_MONO = 0x002;
constexpr uint32_t FDF_PAL_OPTIMAL = 0x004;
constexpr uint32_t FDF_PAL_MASK = 0x007;
constexpr uint32_t FDF_GLASS = 0x100;
constexpr uint32_t FDF_INVERT = 0x200;

constexpr int kMaxContourSegments = 512;
constexpr int kMaxContourPoints = 8192;

// Work tables of the contour data file.
struct ContourTables {
    int32_t nSegments = 0;
    int32_t segments[kMaxContourSegments][2] = {};
    int32_t nLastPoint = 0;
    int32_t points[kMaxContourPoints][2] = {};
};

// The state every document kind holds.
struct FrameDocState {
    Palette m_outputPalette = {};
    ContourTables m_contour;
    SaveSettings m_save;
    int32_t m_nGlassTile = 8;
    int32_t m_bLocalColorTable = 0;

    // Header blocks of the output and display-effects surfaces, locked from open to close.
    HMOVABLE m_hOutHeader = nullptr;
    BitmapInfo256* m_pOutHeader = nullptr;
    HMOVABLE m_hFxHeader = nullptr;
    BitmapInfo256* m_pFxHeader = nullptr;

    // The surfaces themselves, each a drawing context with its pixel section.
    std::unique_ptr<DibSurface> m_hOutDC;
    uint8_t* m_pOutBits = nullptr;
    std::unique_ptr<DibSurface> m_hFxDC;
    uint8_t* m_pFxBits = nullptr;

    uint32_t m_dwFlags = FDF_PAL_STANDARD;
    uint16_t m_wDrawDibFlags = 0;
    int32_t m_nPlayInterval = 100;
    int32_t m_nFrameCount = 0;
    int32_t m_nCurFrame = 0;
    FrameImage m_image;
    HDRAWDIB m_hDrawDib = nullptr;

    // Sets the palette mode, leaving the effect bits.
    void SetPaletteMode(uint32_t mode) { m_dwFlags = (m_dwFlags & ~FDF_PAL_MASK) | (mode & FDF_PAL_MASK); }
};
