/*
 * Plays a movie through the document's graph in one of two ways, chosen by EffectOn. Without an
 * effect the graph runs by itself in the video window, and OnPlayTick only polls its position for
 * the scroll bar and the end. With glass or inversion on, OnEffectTick moves the graph one frame
 * time per tick and DrawFrame paints the result. The graph's position is the state the playing,
 * stepping and scrolling methods share, and the scroll bar is kept in step with it.
 */
#include "views/TarvoView.h"

#include "documents/AppCounters.h"
#include "documents/TarvoDoc.h"
#include "qt/CommandIds.h"
#include "qt/QtAudioOutput.h"
#include "qt/VideoWindow.h"

#include <QMdiSubWindow>
#include <QScrollBar>

#include <algorithm>

namespace {

// Positions are compared to the microsecond, as the graph compares them with the frames' times.
constexpr double kPositionTolerance = 1e-6;

} // namespace

CTarvoView::CTarvoView(CTarvoDoc& document, const ViewContext& context, QWidget* parent)
    : CPlayingView(document, context, parent), m_tarvoDoc(document) {
    m_pVideo = new CVideoWindow(m_pClient);
    m_pAudio = std::make_unique<CQtAudioOutput>();
    m_pScrollBar->setPageStep(kPageFrames);
    connect(m_pScrollBar, &QScrollBar::actionTriggered, this, &CTarvoView::OnScrollAction);
}

CTarvoView::~CTarvoView() {
    // The document holds the graph, while the audio output is destroyed with this view. The graph
    // is therefore detached from the window and the output before the members go.
    if (m_tarvoDoc.m_pGraph) {
        m_tarvoDoc.m_pGraph->SetWindowOwner(nullptr);
        m_tarvoDoc.m_pGraph->SetAudioOutput(nullptr);
    }
}

bool CTarvoView::EffectOn() const {
    return (m_tarvoDoc.m_dwFlags & (FDF_GLASS | FDF_INVERT)) != 0;
}

bool CTarvoView::AtEnd(double position) const {
    // With a duration of 10 s, a position of 9.9999995 already counts as the end, so rounding in
    // the graph's times cannot keep playback from finishing.
    return position >= m_tarvoDoc.m_dDuration - kPositionTolerance;
}

int CTarvoView::PlayInterval() const {
    // Seconds become whole milliseconds, rounded down: a frame time of 1/30 s gives 33. The lower
    // bound keeps very short frame times from giving an interval of 0.
    return std::max(1, int(m_tarvoDoc.m_dFrameTime * 1000.0));
}

QSize CTarvoView::PictureSize() const {
    BlockLocker<BitmapInfo256> header(m_tarvoDoc.m_image.hHeader);
    if (!header)
        return QSize();
    return QSize(header->bmiHeader.biWidth, header->bmiHeader.biHeight);
}

void CTarvoView::PlaceVideoWindow() {
    if (!m_tarvoDoc.m_pGraph)
        return;
    const QSize client = ClientSize();
    m_tarvoDoc.m_pGraph->SetWindowPosition(0, 0, client.width() + 1, client.height() + 1);
}

void CTarvoView::OnInitialUpdate() {
    if (MovieGraph* graph = m_tarvoDoc.m_pGraph.get()) {
        // The window and audio output are attached before the graph is paused further down, so the
        // first frame appears inside this view.
        graph->SetWindowOwner(m_pVideo);
        graph->SetWindowVisible(true);
        graph->SetAudioOutput(m_pAudio.get()); // without a device the movie runs silent
    }
    m_nScrollMax = m_tarvoDoc.m_nFrameCount;
    m_pScrollBar->setRange(0, m_nScrollMax);
    ZoomTo(100);
    if (m_counters.m_nAutoPlayState == AUTOPLAY_OPENED) {
        if (QMdiSubWindow* frame = ChildFrame())
            frame->move(0, 0);
    }
    // OnSize does nothing until m_bInitialized is set, so a resize caused by ZoomTo has not placed
    // the video window; it is placed here, once the size is known.
    PlaceVideoWindow();
    if (m_tarvoDoc.m_pGraph)
        (void)m_tarvoDoc.m_pGraph->Pause(); // a graph that cannot pause shows no first frame
    m_bInitialized = 1;
    if (m_counters.m_nAutoPlayState == AUTOPLAY_OPENED) {
        ApplyAutoPlayZoom();
        OnAutoPlayOpened();
    }
}

void CTarvoView::OnAutoPlayOpened() {
    StartPlayback();
}

void CTarvoView::EndAutoPlay() {
    CFrameView::EndAutoPlay();
    OnLast();
}

void CTarvoView::OnSize() {
    if (!m_bInitialized)
        return;
    PlaceVideoWindow();
    if (EffectOn())
        DrawFrame();
}

void CTarvoView::DrawFrame() {
    // Without an effect the video window shows the frame itself, which lets the stepping and
    // scrolling methods call this after a move without testing for effects.
    if (!EffectOn())
        return;
    PrepareBacking();
    // A frame that cannot be read is reported; the picture then stays as it was.
    if (!m_tarvoDoc.ReadShownFrame())
        return;
    const QSize drawSize = DrawSize();
    DrawPicture(QRect(0, 0, drawSize.width(), drawSize.height()));
}

void CTarvoView::StartPlayback() {
    // With an effect on the graph is not run: OnEffectTick moves it, so the speed comes from the
    // timer.
    if (EffectOn()) {
        m_bPlaying = 1;
        m_timers.SetTimer(IDT_PLAY_MOVIE, PlayInterval());
        return;
    }
    if (m_tarvoDoc.m_pGraph)
        (void)m_tarvoDoc.m_pGraph->Run(); // a graph that cannot run leaves the position where it is
    m_bPlaying = 1;
    m_timers.SetTimer(IDT_PLAY, PlayInterval());
}

void CTarvoView::StopPlayback() {
    // Chooses the timer by EffectOn just as StartPlayback does, so both must see the same effect
    // state or the wrong timer is stopped.
    if (EffectOn()) {
        m_bPlaying = 0;
        m_timers.KillTimer(IDT_PLAY_MOVIE);
        return;
    }
    if (m_tarvoDoc.m_pGraph)
        (void)m_tarvoDoc.m_pGraph->Pause(); // paused, the frame and the position stay
    m_bPlaying = 0;
    m_timers.KillTimer(IDT_PLAY);
}

void CTarvoView::OnNext() {
    MovieGraph* graph = m_tarvoDoc.m_pGraph.get();
    double position = 0.0;
    if (graph && graph->GetPosition(position)) {
        // Capped at the duration: from 9.98 s with a frame time of 0.04 s and a duration of 10 s,
        // the step ends at 10 s. The bar moves only if the graph accepts the position.
        position = std::min(position + m_tarvoDoc.m_dFrameTime, m_tarvoDoc.m_dDuration);
        if (graph->SetPosition(position))
            m_pScrollBar->setValue(m_tarvoDoc.FrameAt(position));
    }
    DrawFrame();
}

void CTarvoView::OnPrev() {
    MovieGraph* graph = m_tarvoDoc.m_pGraph.get();
    double position = 0.0;
    if (graph && graph->GetPosition(position)) {
        // The mirror of OnNext: from 0.02 s a step of 0.04 s back stops at 0.
        position = std::max(position - m_tarvoDoc.m_dFrameTime, 0.0);
        if (graph->SetPosition(position))
            m_pScrollBar->setValue(m_tarvoDoc.FrameAt(position));
    }
    DrawFrame();
}

void CTarvoView::OnFirst() {
    if (m_tarvoDoc.m_pGraph && m_tarvoDoc.m_pGraph->SetPosition(0.0))
        m_pScrollBar->setValue(0);
    DrawFrame();
}

void CTarvoView::OnLast() {
    if (m_tarvoDoc.m_pGraph && m_tarvoDoc.m_pGraph->SetPosition(m_tarvoDoc.m_dDuration))
        m_pScrollBar->setValue(m_nScrollMax);
    DrawFrame();
}

// The save-settings dialog shows the frame at the current position.
bool CTarvoView::PrepareSaveSettings() {
    // A false result makes CViewSaver::OnSaveSettings return without opening the dialog.
    return m_tarvoDoc.ReadShownFrame();
}

// A save step has moved the position: the scroll bar follows it as for Next.
void CTarvoView::ShowSavedFrame() {
    double position = 0.0;
    if (m_tarvoDoc.m_pGraph && m_tarvoDoc.m_pGraph->GetPosition(position))
        m_pScrollBar->setValue(m_tarvoDoc.FrameAt(position));
    DrawFrame();
}

void CTarvoView::OnTimer(int id) {
    if (id == IDT_PLAY)
        OnPlayTick();
    else if (id == IDT_PLAY_MOVIE)
        OnEffectTick();
    CFrameView::OnTimer(id);
}

void CTarvoView::NotifyPlaybackEnded() {
    // Only a running continuous playback is marked as done; when it is off, the state stays off.
    if (m_counters.m_nAutoPlayState != AUTOPLAY_OFF)
        m_counters.m_nAutoPlayState = AUTOPLAY_DONE;
}

void CTarvoView::OnPlayTick() {
    MovieGraph* graph = m_tarvoDoc.m_pGraph.get();
    double position = 0.0;
    if (!graph || !graph->GetPosition(position))
        return;
    bool ended = false;
    // On repeat the local position is reset too, so the bar jumps to the start in this same tick.
    // Otherwise StopPlayback pauses the graph and the bar shows the end position.
    if (AtEnd(position)) {
        if (m_bRepeat) {
            (void)graph->SetPosition(0.0); // the graph keeps running from the start
            position = 0.0;
        } else {
            StopPlayback();
            ended = true;
        }
    }
    m_pScrollBar->setValue(m_tarvoDoc.FrameAt(position));
    if (ended)
        NotifyPlaybackEnded();
}

void CTarvoView::OnEffectTick() {
    // The timer is stopped while the frame is fetched and drawn and set again afterwards, so slow
    // drawing does not let ticks pile up.
    m_timers.KillTimer(IDT_PLAY_MOVIE);
    MovieGraph* graph = m_tarvoDoc.m_pGraph.get();
    double position = 0.0;
    bool ended = false;
    if (graph && graph->GetPosition(position)) {
        if (AtEnd(position)) {
            if (m_bRepeat) {
                (void)graph->SetPosition(0.0);
                position = 0.0;
            } else {
                StopPlayback();
                // AtEnd also accepts a position slightly short of the end; the exact duration is
                // used for the bar.
                position = m_tarvoDoc.m_dDuration;
                ended = true;
            }
        } else {
            // The step onto the end does not finish playback by itself: 9.98 s moves to 10 s and
            // is drawn, and the next tick finds AtEnd true.
            position = std::min(position + m_tarvoDoc.m_dFrameTime, m_tarvoDoc.m_dDuration);
            (void)graph->SetPosition(position); // a failed move shows the same frame again
        }
        m_pScrollBar->setValue(m_tarvoDoc.FrameAt(position));
    }
    DrawFrame();
    if (!ended)
        m_timers.SetTimer(IDT_PLAY_MOVIE, PlayInterval());
    else
        NotifyPlaybackEnded();
}

void CTarvoView::OnHScroll(int code, int thumb) {
    if (code == SB_ENDSCROLL)
        return;
    const int position =
        std::clamp(ScrollCodeTarget(code, thumb, m_pScrollBar->value(), m_nScrollMax), 0, m_nScrollMax);
    // The bar counts frames and the graph seconds: position 50 with a frame time of 0.04 s seeks
    // to 2 s.
    if (m_tarvoDoc.m_pGraph)
        (void)m_tarvoDoc.m_pGraph->SetPosition(double(position) * m_tarvoDoc.m_dFrameTime);
    m_pScrollBar->setValue(position);
    DrawFrame();
}

// The scroll bar's own actions as scroll codes. The handler runs before the bar applies the action,
// so the bar is then set to the position chosen.
void CTarvoView::OnScrollAction(int action) {
    ForwardScrollAction(
        action, [this](int code, int thumb) { OnHScroll(code, thumb); },
        [this] { return m_pScrollBar->value(); });
}

void CTarvoView::OnEffectChanged() {
    MovieGraph* graph = m_tarvoDoc.m_pGraph.get();
    if (!graph)
        return;
    {
        // The header stays locked only within this block, so the lock is released before DrawFrame
        // works on the same image.
        BlockLocker<BitmapInfo256> header(m_tarvoDoc.m_image.hHeader);
        if (!header)
            return;
        // Also reached when one effect is switched while the other stays on, hence the tests of
        // m_bWindowEnlarged before enlarging or restoring.
        if (EffectOn()) {
            if (m_tarvoDoc.m_bWindowEnlarged == 0)
                m_tarvoDoc.EnlargeVideoWindow(header->bmiHeader);
            graph->SetWindowVisible(false);
        } else {
            if (m_tarvoDoc.m_bWindowEnlarged == 1)
                m_tarvoDoc.RestoreVideoWindow(header->bmiHeader);
            graph->SetWindowVisible(true);
        }
    }
    DrawFrame();
}

bool CTarvoView::OnCmdMsg(int id) {
    switch (id) {
    case ID_GLASS:
        // The exclusive or flips only this effect's bit, so glass and inversion can be on
        // together.
        m_tarvoDoc.m_dwFlags ^= FDF_GLASS;
        OnEffectChanged();
        return true;
    case ID_INVERT:
        m_tarvoDoc.m_dwFlags ^= FDF_INVERT;
        OnEffectChanged();
        return true;
    default:
        return CPlayingView::OnCmdMsg(id);
    }
}

bool CTarvoView::OnUpdateCmdUI(CCmdUI& cmdUI) {
    if (UpdatePlaybackCommands(cmdUI))
        return true;
    switch (cmdUI.m_nID) {
    case ID_FILE_OPEN:
        cmdUI.Enable(!m_bSaving);
        return true;
    case ID_GLASS:
        // Switching an effect during playback would change which timer StopPlayback stops, so both
        // effect commands are disabled while playing.
        cmdUI.Enable(!m_bPlaying);
        cmdUI.SetCheck((m_tarvoDoc.m_dwFlags & FDF_GLASS) != 0);
        return true;
    case ID_INVERT:
        cmdUI.Enable(!m_bPlaying);
        cmdUI.SetCheck((m_tarvoDoc.m_dwFlags & FDF_INVERT) != 0);
        return true;
    case ID_PANE_FRAME:
        // Updating this pane also writes the bar's position into the document's current frame. The
        // text counts from 1, so position 0 reads as frame 1.
        m_tarvoDoc.m_nCurFrame = m_pScrollBar->value();
        cmdUI.Enable();
        cmdUI.SetText(QString::fromUtf8("ﾌﾚｰﾑ %1").arg(m_pScrollBar->value() + 1));
        return true;
    default:
        return CPlayingView::OnUpdateCmdUI(cmdUI);
    }
}
