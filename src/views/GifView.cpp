/*
 * Plays an animated GIF and draws each frame at its scaled place on the logical screen. Timer
 * ticks, scroll codes and step commands set the document's current frame, load it, move the scroll
 * bar and redraw. The last drawn rectangle is kept, so that a frame flagged for clearing can first
 * blank what the previous one covered. At the last frame playback wraps round when repeating;
 * otherwise it stops and, if continuous playback is on, marks it done.
 */
#include "views/GifView.h"

#include "documents/AppCounters.h"
#include "documents/GifDoc.h"
#include "qt/CommandIds.h"

#include <QPainter>
#include <QScrollBar>

namespace {

// With the method stored from bit 2 up, 2 gives 8 and 3 gives 12, both with this bit; 1 gives 4,
// without it.
constexpr uint32_t kDisposalClears = 0x8; // disposal method 2 (and 3): restore to background

} // namespace

CGifView::CGifView(CGifDoc& document, const ViewContext& context, QWidget* parent)
    : CPlayingView(document, context, parent), m_gifDoc(document) {
    m_pScrollBar->setPageStep(kPageFrames);
    connect(m_pScrollBar, &QScrollBar::actionTriggered, this, &CGifView::OnScrollAction);
}

QSize CGifView::PictureSize() const {
    return QSize(m_gifDoc.m_nScreenWidth, m_gifDoc.m_nScreenHeight);
}

void CGifView::OnInitialUpdate() {
    // setValue limits to the range, so the range must be set before any frame moves the bar.
    m_pScrollBar->setRange(0, std::max(0, m_gifDoc.m_nFrameCount - 1));
    CFrameView::OnInitialUpdate();
}

// The file plays once; its end moves continuous playback on.
void CGifView::OnAutoPlayOpened() {
    StartPlayback();
}

void CGifView::EndAutoPlay() {
    CFrameView::EndAutoPlay();
    // From the last frame the next play tick runs past the end and, without repeat, stops and
    // reports the file done.
    StepTo(m_gifDoc.m_nFrameCount - 1);
}

void CGifView::OnSize() {
    if (!m_bInitialized)
        return;
    (void)m_gifDoc.LoadFrame(); // a frame that fails to load leaves the previous picture
    m_pScrollBar->setValue(m_gifDoc.m_nCurFrame);
    DrawFrame();
}

void CGifView::DrawFrame() {
    PrepareBacking();
    LockedFrame frame(m_gifDoc.m_image);
    if (!frame || m_gifDoc.m_nScreenWidth <= 0 || m_gifDoc.m_nScreenHeight <= 0)
        return;
    const BitmapInfoHeader& header = frame.Info()->bmiHeader;
    const QSize drawSize = DrawSize();
    const auto cw = uint32_t(drawSize.width());
    const auto ch = uint32_t(drawSize.height());
    const auto sw = uint32_t(m_gifDoc.m_nScreenWidth);
    const auto sh = uint32_t(m_gifDoc.m_nScreenHeight);
    // A frame at 10 on a 100 wide screen drawn 250 wide starts at 25, and a width of 33 becomes
    // 82. A frame that would shrink to nothing keeps one pixel.
    const uint32_t x0 = uint32_t(m_gifDoc.m_nFrameLeft) * cw / sw;
    const uint32_t y0 = uint32_t(m_gifDoc.m_nFrameTop) * ch / sh;
    const uint32_t w = std::max<uint32_t>(1, uint32_t(header.biWidth) * cw / sw);
    const uint32_t h = std::max<uint32_t>(1, uint32_t(header.biHeight) * ch / sh);
    const int left = int(x0);
    const int top = int(y0);
    const int right = int(x0 + w - 1);
    const int bottom = int(y0 + h - 1);

    if (uint32_t(m_gifDoc.m_nFrameGifFlags) & kDisposalClears) {
        // The parts of the last rectangle outside the new one, each given as left, top, right,
        // bottom with the right and bottom edges excluded.
        const LastRect& last = m_rcLast;
        const auto clear = [this](int l, int t, int r, int b) {
            if (r > l && b > t)
                FillBacking(QRect(l, t, r - l, b - t), Qt::white);
        };
        if (left > last.left)
            clear(last.left, last.top, left, last.bottom);
        // right and bottom are the new rectangle's last pixels, while last holds one past them. An
        // unmoved frame ending at 99 therefore has its column 99 cleared, which the picture drawn
        // afterwards covers; the clears must come before DrawPicture.
        if (right < last.right)
            clear(right, last.top, last.right, last.bottom);
        if (top > last.top)
            clear(last.left, last.top, last.right, top);
        if (bottom < last.bottom)
            clear(last.left, bottom, last.right, last.bottom);
    }
    DrawPicture(QRect(left, top, int(w), int(h)));
    m_rcLast = LastRect{left, top, right + 1, bottom + 1};
}

void CGifView::StepTo(int frame) {
    frame = std::max(frame, 0);
    frame = std::min(frame, m_gifDoc.m_nFrameCount - 1);
    m_gifDoc.m_nCurFrame = frame;
    (void)m_gifDoc.LoadFrame(); // a frame that fails to load leaves the previous picture
    // setValue does not raise actionTriggered, so moving the bar here does not come back through
    // OnScrollAction.
    m_pScrollBar->setValue(m_gifDoc.m_nCurFrame);
    DrawFrame();
}

void CGifView::StartPlayback() {
    m_bPlaying = 1;
    m_timers.SetTimer(IDT_PLAY, m_gifDoc.m_nPlayInterval);
}

void CGifView::StopPlayback() {
    m_bPlaying = 0;
    m_timers.KillTimer(IDT_PLAY);
}

void CGifView::OnTimer(int id) {
    if (id == IDT_PLAY)
        OnPlayTick();
    CFrameView::OnTimer(id);
}

void CGifView::OnPlayTick() {
    int next = std::max(m_gifDoc.m_nCurFrame + 1, 0);
    // With 10 frames, 9 is followed by 10, which is past the end: repeat goes on at 0, otherwise
    // frame 9 stays shown.
    if (next > m_gifDoc.m_nFrameCount - 1) {
        if (!m_bRepeat) {
            StopPlayback();
            if (m_counters.m_nAutoPlayState != AUTOPLAY_OFF)
                m_counters.m_nAutoPlayState = AUTOPLAY_DONE;
            return;
        }
        next = 0;
    }
    m_gifDoc.m_nCurFrame = next;
    (void)m_gifDoc.LoadFrame();
    m_pScrollBar->setValue(m_gifDoc.m_nCurFrame);
    DrawFrame();
}

void CGifView::ShowSavedFrame() {
    m_pScrollBar->setValue(m_gifDoc.m_nCurFrame);
    DrawFrame();
}

void CGifView::OnHScroll(int code, int thumb) {
    // Ending a scroll moves nothing; going on would load and draw the same frame again.
    if (code == SB_ENDSCROLL)
        return;
    StepTo(ScrollCodeTarget(code, thumb, m_pScrollBar->value(), m_gifDoc.m_nFrameCount - 1));
}

// The scroll bar's own actions as scroll codes. The handler runs before the bar applies the action,
// so the bar is then set to the frame shown.
void CGifView::OnScrollAction(int action) {
    ForwardScrollAction(
        action, [this](int code, int thumb) { OnHScroll(code, thumb); },
        [this] { return m_gifDoc.m_nCurFrame; });
}

void CGifView::StepNext() {
    StepTo(m_gifDoc.m_nCurFrame + 1);
}

void CGifView::StepPrev() {
    StepTo(m_gifDoc.m_nCurFrame - 1);
}

void CGifView::StepLast() {
    StepTo(m_gifDoc.m_nFrameCount - 1);
}
