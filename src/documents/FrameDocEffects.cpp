/*
 * Draws the current frame, scaled, into a surface kept by the document and applies the effects
 * there, so the frame's own pixels and colours stay unchanged. The surface is reused between calls
 * while size and depth match, but its header is refilled from the picture each time.
 */
#include "documents/FrameDoc.h"

#include "documents/Effects.h"

#include <cstring>

bool CFrameDoc::RenderEffects(int left, int top, int right, int bottom) {
    // The edges are inclusive: left 0 and right 99 make a width of 100.
    const int width = right - left + 1;
    const int height = bottom - top + 1;
    LockedFrame frame(m_image);
    if (!frame || !m_pFxHeader || width <= 0 || height <= 0)
        return false;
    const BitmapInfo256& picture = *frame.Info();

    // The surface is kept while the drawn size stays; a picture of another depth needs a new one too,
    // or the effects would work on bits of the wrong size.
    if (m_hFxDC && (m_pFxHeader->bmiHeader.biWidth != width || m_pFxHeader->bmiHeader.biHeight != height ||
                    m_hFxDC->BitCount() != picture.bmiHeader.biBitCount)) {
        m_hFxDC.reset();
        m_pFxBits = nullptr;
    }
    // Must follow the size check, which needs the old dimensions. It also restores the plain
    // colours: ApplyInvert complements this table in place, so without the copy a second call
    // would undo the first.
    std::memcpy(static_cast<void*>(m_pFxHeader), &picture, kHeaderBlockSize);
    // A kept surface may still have the inverted colours of the last call, so its table is reset
    // before drawing.
    if (m_hFxDC && picture.bmiHeader.biBitCount <= 8)
        (void)SetDIBColorTable(*m_hFxDC, 0, 1 << picture.bmiHeader.biBitCount, picture.bmiColors);
    m_pFxHeader->bmiHeader.biWidth = width;
    m_pFxHeader->bmiHeader.biHeight = height;
    if (!ComputeSizeImage(m_pFxHeader->bmiHeader))
        return false;
    if (!m_hFxDC) {
        m_hFxDC = DibSurface::Create(m_pFxHeader->bmiHeader, m_pFxHeader->bmiColors);
        if (!m_hFxDC)
            return false;
        m_pFxBits = m_hFxDC->Bits();
    }
    if (!StretchBlt(*m_hFxDC, 0, 0, width, height, frame.Source(), 0, 0, picture.bmiHeader.biWidth,
                    picture.bmiHeader.biHeight))
        return false;
    // Glass runs after scaling, so its tiles are measured in drawn pixels, whatever the picture's
    // own size.
    ApplyGlass(m_pFxHeader->bmiHeader, m_pFxBits, m_dwFlags, m_nGlassTile);
    ApplyInvert(*m_pFxHeader, m_pFxBits, m_dwFlags, m_hFxDC.get());
    return true;
}
