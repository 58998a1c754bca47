/*
 * Draws one still picture stretched over the whole drawing area; opened by continuous playback, it
 * has nothing to play and reports itself done at once.
 */
#include "views/BmpView.h"

#include "documents/AppCounters.h"
#include "documents/BmpDoc.h"

CBmpView::CBmpView(CBmpDoc& document, const ViewContext& context, QWidget* parent)
    : CFrameView(document, context, false, parent) {}

void CBmpView::OnAutoPlayOpened() {
    m_counters.m_nAutoPlayState = AUTOPLAY_DONE;
}

QSize CBmpView::PictureSize() const {
    LockedFrame frame(m_document.m_image);
    if (!frame)
        return {};
    return QSize(frame.Info()->bmiHeader.biWidth, frame.Info()->bmiHeader.biHeight);
}

void CBmpView::DrawFrame() {
    PrepareBacking();
    DrawPicture(QRect(QPoint(0, 0), DrawSize()));
}
