/*
 * Shows a script document one step at a time and plays it on a timer. Scroll actions and the
 * stepping commands go through PositionFrame, which lets the document move and then copies its
 * current frame to the scroll bar. Playback instead advances the document's command and frame
 * numbers itself in OnPlayTick. Both paths end in DrawStep, which hides the contour points until a
 * resize, a show event or the contour command reveals them again.
 */
#include "views/PinoView.h"

#include "documents/PinoDoc.h"
#include "qt/CommandIds.h"

#include <QPainter>
#include <QScrollBar>

#include <algorithm>

CPinoView::CPinoView(CPinoDoc& document, const ViewContext& context, QWidget* parent)
    : CPlayingView(document, context, parent), m_pinoDoc(document) {
    m_pScrollBar->setPageStep(kPageFrames);
    // Qt emits actionTriggered for user actions but not for setValue, so the setValue calls in
    // this view do not come back through OnScrollAction.
    connect(m_pScrollBar, &QScrollBar::actionTriggered, this, &CPinoView::OnScrollAction);
}

QSize CPinoView::PictureSize() const {
    LockedFrame frame(m_pinoDoc.m_image);
    if (!frame)
        return {};
    return QSize(frame.Info()->bmiHeader.biWidth, frame.Info()->bmiHeader.biHeight);
}

// With 12 frames the scroll bar runs from 0 to 11; with none the range becomes 0 to 0 instead of
// ending at -1.
void CPinoView::OnInitialUpdate() {
    // Sized to the picture and drawn; continuous playback is neither consulted nor changed.
    m_pScrollBar->setRange(0, std::max(0, m_pinoDoc.m_nFrameCount - 1));
    ZoomTo(100);
    m_bInitialized = 1;
    DrawFrame();
}

void CPinoView::DrawFrame() {
    PrepareBacking();
    DrawPicture(QRect(QPoint(0, 0), DrawSize()));
}

void CPinoView::DrawStep() {
    // Cleared before drawing, so that a paint caused by DrawFrame already finds the points hidden.
    m_bContourShown = false;
    DrawFrame();
}

void CPinoView::RevealContourPoints() {
    // A trace stores at least two points; before the first one the list is empty.
    m_bContourShown = m_pinoDoc.m_contour.nLastPoint > 0;
    if (m_bContourShown)
        m_pClient->update();
}

void CPinoView::PaintMarks(QPainter& painter) {
    if (!m_bContourShown)
        return;
    const ContourTables& contour = m_pinoDoc.m_contour;
    painter.setPen(QColor(255, 255, 0));
    // nLastPoint is an index, not a count: 3 draws points 0 to 3.
    for (int32_t i = 0; i <= contour.nLastPoint && i < kMaxContourPoints; ++i)
        painter.drawPoint(contour.points[i][0], contour.points[i][1]);
}

void CPinoView::OnSize() {
    CFrameView::OnSize();
    RevealContourPoints();
}

void CPinoView::showEvent(QShowEvent* event) {
    CFrameView::showEvent(event);
    RevealContourPoints();
}

int32_t CPinoView::ClampFrame(int32_t n) const {
    n = std::max(n, 0);
    return std::min(n, m_pinoDoc.m_nFrameCount - 1);
}

void CPinoView::PositionFrame(int32_t n) {
    m_pinoDoc.PositionFrame(n);
    // Taken from the document rather than from n, so the bar shows where the document ended up.
    m_pScrollBar->setValue(m_pinoDoc.m_nCurFrame);
    DrawStep();
}

void CPinoView::StartPlayback() {
    m_bPlaying = 1;
    m_timers.SetTimer(IDT_PLAY, m_nStepInterval);
}

void CPinoView::StopPlayback() {
    m_bPlaying = 0;
    m_timers.KillTimer(IDT_PLAY);
}

void CPinoView::OnTimer(int id) {
    if (id == IDT_PLAY)
        OnPlayTick();
    CFrameView::OnTimer(id);
}

void CPinoView::OnPlayTick() {
    // Each command has its own duration, so the timer is stopped here and set again at the end
    // with the new interval.
    m_timers.KillTimer(IDT_PLAY);
    CPinoDoc& doc = m_pinoDoc;
    if (doc.m_nNextCommand < doc.m_nCommandCount) {
        doc.m_nCurCommand = doc.m_nNextCommand;
        ++doc.m_nCurFrame;
    } else {
        // The run has left the table: the last command again.
        doc.m_nCurCommand = doc.m_nCommandCount - 1;
    }
    // The unsigned comparison catches both ends: with 12 frames, 12 is past 11, and a frame of -1
    // becomes a huge number. Without repeat the return skips ExecuteStep, so the last picture
    // stays.
    if (uint32_t(doc.m_nCurFrame) > uint32_t(doc.m_nFrameCount - 1)) {
        if (!m_bRepeat) {
            doc.m_nCurFrame = doc.m_nFrameCount - 1;
            StopPlayback();
            return;
        }
        doc.m_nCurFrame = doc.m_nLoopFrame;
        doc.SeekFrame(doc.m_nLoopFrame);
    }
    // With an empty command table the command above becomes -1; the check then keeps the previous
    // interval instead of indexing with it.
    if (doc.m_nCurCommand >= 0 && doc.m_nCurCommand < doc.m_nCommandCount)
        m_nStepInterval = doc.m_nDuration[doc.m_nCurCommand];
    doc.ExecuteStep();
    m_pScrollBar->setValue(doc.m_nCurFrame);
    DrawStep();
    m_timers.SetTimer(IDT_PLAY, m_nStepInterval);
}

void CPinoView::ShowSavedFrame() {
    m_pScrollBar->setValue(m_pinoDoc.m_nCurFrame);
    DrawStep();
}

void CPinoView::OnHScroll(int code, int thumb) {
    if (code == SB_ENDSCROLL)
        return;
    PositionFrame(
        ClampFrame(ScrollCodeTarget(code, thumb, m_pScrollBar->value(), m_pinoDoc.m_nFrameCount - 1)));
}

// The scroll bar's own actions as scroll codes. The handler runs before the bar applies the action,
// so the bar is then set to the frame shown.
void CPinoView::OnScrollAction(int action) {
    ForwardScrollAction(
        action, [this](int code, int thumb) { OnHScroll(code, thumb); },
        [this] { return m_pinoDoc.m_nCurFrame; });
}

void CPinoView::StepNext() {
    PositionFrame(ClampFrame(m_pinoDoc.m_nCurFrame + 1));
}

void CPinoView::StepPrev() {
    PositionFrame(ClampFrame(m_pinoDoc.m_nCurFrame - 1));
}

void CPinoView::StepLast() {
    PositionFrame(m_pinoDoc.m_nFrameCount - 1);
}

bool CPinoView::OnCmdMsg(int id) {
    // The base class runs the contour command first, because the points shown afterwards are the
    // ones it leaves in the document.
    if (id != ID_SAVE_CONTOUR)
        return CPlayingView::OnCmdMsg(id);
    (void)CPlayingView::OnCmdMsg(id);
    RevealContourPoints();
    return true;
}

bool CPinoView::OnUpdateCmdUI(CCmdUI& cmdUI) {
    if (UpdatePlaybackCommands(cmdUI))
        return true;
    switch (cmdUI.m_nID) {
    case ID_END_AUTOPLAY:
        cmdUI.Enable(false);
        return true;
    default:
        return CPlayingView::OnUpdateCmdUI(cmdUI);
    }
}
