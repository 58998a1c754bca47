#pragma once

#include "qt/CmdUI.h"
#include "qt/WindowTimers.h"

#include <QAbstractSlider>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QScrollBar>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

class CFrameDoc;
class CViewSaver;
class QMdiSubWindow;
class QScrollBar;

struct AppCounters;

// The application's continuous-playback state as the views see it.
struct ViewContext {
    AppCounters& counters;
    const int32_t& nAutoPlayZoom; // 0 to 4: 50 % to 200 %; 5: fit to screen
    int32_t& nAutoPlayIndex;
    const QStringList& autoPlayFiles;
};

// Scroll codes of the horizontal scroll bar.
enum ScrollCode {
    SB_LINELEFT = 0,
    SB_LINERIGHT = 1,
    SB_PAGELEFT = 2,
    SB_PAGERIGHT = 3,
    SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5,
    SB_LEFT = 6,
    SB_RIGHT = 7,
    SB_ENDSCROLL = 8,
};

// The shared part of the views: the client area with its backing image, the scroll bar, the timers,
// zoom, the effect switches and the save commands. The backing image is what the window shows;
// drawing goes into it, so that areas a frame does not cover keep what earlier frames left there.
class CFrameView : public QWidget, public CCmdTarget {
    Q_OBJECT

public:
    CFrameView(CFrameDoc& document, const ViewContext& context, bool hasScrollBar, QWidget* parent = nullptr);
    ~CFrameView() override;

    CFrameDoc& GetDocument() const { return m_document; }

    // Sizes the child frame to the picture and draws the first frame; a file that continuous playback
    // opened gets its zoom choice at the top left of the main window.
    virtual void OnInitialUpdate();
    // Draws the document's current frame into the backing image and shows it.
    virtual void DrawFrame() = 0;
    virtual void OnTimer(int id);

    // Sizes the child frame so that the client area is percent % of the picture, less one pixel.
    void ZoomTo(int percent);
    void FitToScreen();

    // The view's client area: the view without its scroll bar.
    QSize ClientSize() const;
    // The client area plus one pixel each way, as every drawing covers it; the backing image's size.
    QSize DrawSize() const;
    // Whole: parts drawn while hidden are brought up to date first.
    const QImage& BackingImage() const;
    // The parts of the backing image whose drawing waits until they are shown.
    QRegion PendingRegion() const { return m_pendingRegion; }
    // The widget the picture is painted on.
    QWidget* Client() const { return m_pClient; }
    const WindowTimers& Timers() const { return m_timers; }
    QScrollBar* ScrollBar() const { return m_pScrollBar; }
    QMdiSubWindow* ChildFrame() const;
    int ScrollBarHeight() const;

    bool OnCmdMsg(int id) override;
    bool OnUpdateCmdUI(CCmdUI& cmdUI) override;

    // Saving: the save command, its job and the abort.
    CViewSaver& Saver() const { return *m_pSaver; }
    // Stops what the view plays before the save dialog.
    virtual void StopForSave() {}
    // The script export as the fourth file type, with m_strSaveDir kept; the GIF and script views.
    virtual bool OffersScriptExport() const { return false; }
    // Brings the picture the save-settings dialog shows up to date; false: the dialog does not open.
    virtual bool PrepareSaveSettings() { return true; }
    // Shows the frame a save step has brought in.
    virtual void ShowSavedFrame() { DrawFrame(); }
    // Ends a running save job, its file complete; before the document closes.
    void EndSave();

    // Paints the client area from the backing image; a fresh (erased) backing image is drawn first,
    // then PaintMarks.
    void PaintClient(QPainter& painter, const QRect& area);

protected:
    // The scroll position a scroll code asks for, from the current one (not clamped); SB_RIGHT goes to
    // last, other codes keep the current position.
    static int ScrollCodeTarget(int code, int thumb, int current, int last);
    // Frames a page of the scroll bar moves.
    static constexpr int kPageFrames = 10;
    // Turns the scroll bar's own action into its scroll code and hands it to scroll; the handler runs
    // before the bar applies the action, so the bar is then set to settledPosition().
    template <typename Scroll, typename Settled>
    void ForwardScrollAction(int action, Scroll scroll, Settled settledPosition);
    // Called at the end of the initial update when continuous playback opened the document.
    virtual void OnAutoPlayOpened() = 0;
    // The current file of continuous playback counts as the last one.
    virtual void EndAutoPlay();
    void ApplyAutoPlayZoom();
    // The enable rules of the playback commands (play, stop, next, previous, first, last, repeat) in
    // a view that plays; false for other commands. endsWhilePlaying: first and last stay enabled
    // during playback.
    bool UpdatePlaybackCmdUI(CCmdUI& cmdUI, bool playing, bool repeat, bool endsWhilePlaying) const;

    // Width and height the zoom refers to.
    virtual QSize PictureSize() const = 0;
    // Called after the client area changed size: the picture is drawn again at the new size.
    virtual void OnSize();
    // Paints over the picture on the client area only, not into the backing image, so that the next
    // drawing of a frame covers it.
    virtual void PaintMarks(QPainter&) {}

    // Prepares the backing image for a drawing at the current size: a new size gets a new image filled
    // with the background colour.
    void PrepareBacking();
    // Draws the current picture at the rectangle dest of the backing image, scaled nearest neighbour,
    // and schedules the client area's repaint.
    void DrawPicture(const QRect& dest);
    // Fills a rectangle of the backing image with a colour, in turn with the pictures drawn.
    void FillBacking(const QRect& rect, const QColor& color);

    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

    CFrameDoc& m_document;
    ViewContext m_context;
    AppCounters& m_counters;
    WindowTimers m_timers;
    QScrollBar* m_pScrollBar = nullptr;
    QWidget* m_pClient = nullptr;
    mutable QImage m_backing;
    bool m_bBackingFresh = true; // erased and not drawn since
    int32_t m_bInitialized = 0;
    int32_t m_bSaving = 0;

private:
    // Only the part of a drawing that the client area shows is made at once; the rest waits, with
    // the drawings since the backing image was last whole, until it is shown or the image is read.
    // Each drawing covers its rectangle whole, so doing them again in order over a part that was
    // shown meanwhile gives what it shows.
    struct PendingDraw {
        QRect dest;
        QImage picture; // null: a fill with color
        QColor color;
    };
    void Draw(const PendingDraw& draw);
    void Complete(const QRegion& region) const;
    void ReplayInto(QImage& target, const QRegion& region) const;

    mutable std::vector<PendingDraw> m_pending;
    mutable QRegion m_pendingRegion;

    friend class CViewSaver;
    // Last, so that a job still running goes before the timers and the client area.
    std::unique_ptr<CViewSaver> m_pSaver;
};

template <typename Scroll, typename Settled>
void CFrameView::ForwardScrollAction(int action, Scroll scroll, Settled settledPosition) {
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        scroll(SB_LINELEFT, 0);
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        scroll(SB_LINERIGHT, 0);
        break;
    case QAbstractSlider::SliderPageStepSub:
        scroll(SB_PAGELEFT, 0);
        break;
    case QAbstractSlider::SliderPageStepAdd:
        scroll(SB_PAGERIGHT, 0);
        break;
    case QAbstractSlider::SliderToMinimum:
        scroll(SB_LEFT, 0);
        break;
    case QAbstractSlider::SliderToMaximum:
        scroll(SB_RIGHT, 0);
        break;
    case QAbstractSlider::SliderMove:
        scroll(SB_THUMBTRACK, m_pScrollBar->sliderPosition());
        break;
    default:
        return;
    }
    m_pScrollBar->setSliderPosition(settledPosition());
}
