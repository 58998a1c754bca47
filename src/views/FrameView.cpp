/*
 * Draws a document's frames into a backing image and paints the client widget from it. DrawPicture
 * and FillBacking go through Draw, which paints the visible part at once and queues the rest;
 * Complete replays the queue when a hidden part is exposed or the whole image is read. Resizing,
 * effect switches and the first paint all lead to DrawFrame, which the derived views supply.
 * Zooming resizes the MDI child frame, and the view's resize event then redraws the picture. Save
 * commands and save timers are passed to the saver object.
 */
#include "views/FrameView.h"

#include "documents/AppCounters.h"
#include "documents/FrameDoc.h"
#include "qt/CommandIds.h"
#include "qt/DibImage.h"
#include "qt/ScaledDraw.h"
#include "views/ViewHolder.h"
#include "views/ViewSaver.h"

#include <QLayout>
#include <QMdiSubWindow>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStringList>
#include <QTimerEvent>

#include <algorithm>

namespace {

// The window background a device context starts with.
const QColor kBackground = Qt::white;

// The client area: a plain widget that shows its view's backing image.
class CViewClient : public QWidget {
public:
    CViewClient(CFrameView& view, QWidget* parent) : QWidget(parent), m_view(view) {
        // Qt then does not erase before painting; PaintClient copies the backing image over the
        // whole exposed rectangle instead.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        m_view.PaintClient(painter, event->rect());
    }

private:
    CFrameView& m_view;
};

// 0 means that the id is no zoom command; OnCmdMsg and OnUpdateCmdUI both use it as that test.
int ZoomPercent(int id) {
    switch (id) {
    case ID_ZOOM_50:
        return 50;
    case ID_ZOOM_75:
        return 75;
    case ID_ZOOM_100:
        return 100;
    case ID_ZOOM_150:
        return 150;
    case ID_ZOOM_200:
        return 200;
    default:
        return 0;
    }
}

} // namespace

CFrameView::CFrameView(CFrameDoc& document, const ViewContext& context, bool hasScrollBar, QWidget* parent)
    : QWidget(parent), m_document(document), m_context(context), m_counters(context.counters),
      m_timers(*this) {
    m_pClient = new CViewClient(*this, this);
    m_pSaver = std::make_unique<CViewSaver>(*this);
    if (hasScrollBar) {
        m_pScrollBar = new QScrollBar(Qt::Horizontal, this);
        // Clicking the bar leaves the keyboard focus where it is, normally on the view.
        m_pScrollBar->setFocusPolicy(Qt::NoFocus);
    }
    setFocusPolicy(Qt::StrongFocus);
}

// Defined here because unique_ptr needs the complete CViewSaver to delete it, and the header only
// declares that class.
CFrameView::~CFrameView() = default;

// The view sits in the frame either directly or inside a CViewHolder, which is stepped over. The
// result is nullptr when neither arrangement holds, so callers check it.
QMdiSubWindow* CFrameView::ChildFrame() const {
    QWidget* parent = parentWidget();
    if (qobject_cast<CViewHolder*>(parent))
        parent = parent->parentWidget();
    return qobject_cast<QMdiSubWindow*>(parent);
}

int CFrameView::ScrollBarHeight() const {
    // The size hint is known before the first layout, when the bar's actual height is not yet set.
    return m_pScrollBar ? m_pScrollBar->sizeHint().height() : 0;
}

QSize CFrameView::ClientSize() const {
    return QSize(width(), std::max(0, height() - ScrollBarHeight()));
}

QSize CFrameView::DrawSize() const {
    return ClientSize() + QSize(1, 1);
}

void CFrameView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QSize client = ClientSize();
    m_pClient->setGeometry(0, 0, client.width(), client.height());
    // The bar takes what the client area leaves. In a view shorter than the bar the client height
    // is 0 and the bar is squeezed into the whole view.
    if (m_pScrollBar)
        m_pScrollBar->setGeometry(0, client.height(), width(), height() - client.height());
    OnSize();
}

void CFrameView::OnSize() {
    // The first ZoomTo of OnInitialUpdate already resizes the view; until the flag is set such a
    // resize draws nothing.
    if (m_bInitialized)
        DrawFrame();
}

void CFrameView::timerEvent(QTimerEvent* event) {
    // IdOf gives 0 for timers that WindowTimers did not start; those go on to QWidget.
    const int id = m_timers.IdOf(event->timerId());
    if (id != 0)
        OnTimer(id);
    else
        QWidget::timerEvent(event);
}

// An override must pass the two save ids on to this method, or the saver no longer gets its timer
// steps.
void CFrameView::OnTimer(int id) {
    if (id == IDT_SAVE || id == IDT_EXPORT)
        m_pSaver->OnSaveTimer(id);
}

void CFrameView::EndSave() {
    m_pSaver->AbortSave();
}

void CFrameView::OnInitialUpdate() {
    // Zoomed before the flag is set, so that the first drawing is made once, at the final size.
    ZoomTo(100);
    m_bInitialized = 1;
    DrawFrame();
    if (m_counters.m_nAutoPlayState == AUTOPLAY_OPENED) {
        if (QMdiSubWindow* frame = ChildFrame())
            frame->move(0, 0);
        ApplyAutoPlayZoom();
        OnAutoPlayOpened();
    }
}

void CFrameView::ApplyAutoPlayZoom() {
    constexpr int kZoomChoices[] = {50, 75, 100, 150, 200};
    const int choice = m_context.nAutoPlayZoom;
    // The choice is an index: 3 gives 150 %. Anything outside 0 to 4, negative values included,
    // fits the screen.
    if (choice >= 0 && choice < int(std::size(kZoomChoices)))
        ZoomTo(kZoomChoices[choice]);
    else
        FitToScreen();
}

void CFrameView::EndAutoPlay() {
    // The index is a reference into the application's state, so the change reaches it directly.
    // Five files give 4, an empty list gives -1.
    m_context.nAutoPlayIndex = int32_t(m_context.autoPlayFiles.size()) - 1;
}

void CFrameView::ZoomTo(int percent) {
    QMdiSubWindow* frame = ChildFrame();
    if (!frame)
        return;
    const QSize picture = PictureSize();
    // DrawSize adds the pixel taken off here, so a picture 320 wide at 100 % gets a client area of
    // 319 and is drawn exactly 320 wide. The division truncates: 33 pixels at 150 % make 49, less
    // one is 48.
    const QSize wanted(std::max(0, percent * picture.width() / 100 - 1),
                       std::max(0, percent * picture.height() / 100 - 1));
    // The sizes below are differences from the current ones, so they must be those of a normal
    // frame.
    if (frame->isMaximized() || frame->isMinimized())
        frame->showNormal();
    // Shown and laid out first, so that the frame's border, title and scroll bar are known.
    if (!frame->isVisible())
        frame->show();
    if (QLayout* layout = frame->layout())
        layout->activate();
    // The frame keeps what it adds around the client area now; the view adds its scroll bar.
    const QSize wantedView = wanted + QSize(0, ScrollBarHeight());
    auto* holder = qobject_cast<CViewHolder*>(parentWidget());
    const int oldExtra = holder ? holder->ExtraWidth() : 0;
    // The frame grows by as much as the view lacks, and the holder's old extra width is taken out
    // so that it does not count as border. With a frame of 200, a view of 160 and 30 extra, the
    // border is 10; a wanted view of 319 gives 200 + 159 - 30 = 329.
    const QSize fitting = frame->size() + (wantedView - size()) - QSize(oldExtra, 0);
    if (!holder) {
        frame->resize(fitting);
        return;
    }
    // A narrow view gets room beside it, so that the title shows.
    const int titleWidth = TitleFitWidth(*frame);
    frame->setMinimumWidth(titleWidth);
    holder->SetExtraWidth(titleWidth - fitting.width());
    frame->resize(std::max(fitting.width(), titleWidth), fitting.height());
}

void CFrameView::FitToScreen() {
    if (QMdiSubWindow* frame = ChildFrame())
        frame->showMaximized();
}

void CFrameView::PrepareBacking() {
    const QSize size = DrawSize();
    // An image of the right size keeps its contents, including what earlier frames left outside
    // the current one.
    if (m_backing.size() == size)
        return;
    m_backing = QImage(size, QImage::Format_RGB32);
    m_backing.fill(kBackground);
    m_bBackingFresh = true;
    // The queued drawings were placed for the old image size and must not be replayed into the new
    // one.
    m_pending.clear();
    m_pendingRegion = QRegion();
}

namespace {

// Drawings kept for parts not shown; beyond this the backing image is made whole.
constexpr size_t kMaxPendingDraws = 16;

// A picture stretched over dest (nearest neighbour), or a fill with color, within clip.
void Paint(QImage& target, const QRegion& clip, const QRect& dest, const QImage& picture,
           const QColor& color) {
    if (!picture.isNull()) {
        DrawScaled(target, dest, picture, clip);
        return;
    }
    QPainter painter(&target);
    painter.setClipRegion(clip);
    painter.fillRect(dest, color);
}

} // namespace

void CFrameView::ReplayInto(QImage& target, const QRegion& region) const {
    // Oldest first, so that where drawings overlap the latest one ends on top, as if each had been
    // painted at once.
    for (const PendingDraw& draw : m_pending) {
        const QRegion part = region.intersected(draw.dest);
        if (!part.isEmpty())
            Paint(target, part, draw.dest, draw.picture, draw.color);
    }
}

void CFrameView::Complete(const QRegion& region) const {
    // This is a separate region, computed before m_pendingRegion shrinks, so a caller may pass
    // m_pendingRegion itself.
    const QRegion part = m_pendingRegion.intersected(region);
    if (part.isEmpty())
        return;
    ReplayInto(m_backing, part);
    m_pendingRegion -= part;
    // The queue stays whole while any part still waits, since each entry may reach into that part.
    if (m_pendingRegion.isEmpty())
        m_pending.clear();
}

const QImage& CFrameView::BackingImage() const {
    Complete(m_pendingRegion);
    return m_backing;
}

// Splits a drawing into the part to paint now and the part to queue. If the lower 30 rows of an
// 80-row drawing are covered by another window of the program, 50 rows are painted and 30 join
// m_pendingRegion.
void CFrameView::Draw(const PendingDraw& draw) {
    const QRect dest = draw.dest.intersected(m_backing.rect());
    if (dest.isEmpty())
        return;
    // A window not on the screen is drawn whole, as before it is shown nothing tells what will be;
    // so is the pixel beyond the client area each way, which is never shown.
    QRegion shown(dest);
    if (m_pClient->isVisible()) {
        // The backing image is one pixel larger than the client area, so this is its last column
        // and last row.
        const QRegion beyond = QRegion(m_backing.rect()).subtracted(m_pClient->rect());
        shown = m_pClient->visibleRegion().united(beyond).intersected(dest);
    }
    const QRegion hidden = QRegion(dest).subtracted(shown);
    if (!hidden.isEmpty() || !m_pendingRegion.isEmpty()) {
        // A drawing that covers an earlier one whole makes it needless.
        std::erase_if(m_pending, [&](const PendingDraw& earlier) { return dest.contains(earlier.dest); });
        m_pending.push_back(draw);
        m_pendingRegion += hidden;
        // Parts painted below no longer wait, even if an earlier drawing left them pending.
        m_pendingRegion -= shown;
        // The 17th waiting drawing has all hidden parts painted and the queue emptied, so that
        // pictures do not pile up while a covered view plays on.
        if (m_pending.size() > kMaxPendingDraws)
            Complete(m_pendingRegion);
        // Complete returns early when nothing is pending, so a queue whose last hidden part has
        // just been shown is emptied here.
        if (m_pendingRegion.isEmpty())
            m_pending.clear();
    }
    if (shown.isEmpty())
        return;
    // Takes the unclipped draw.dest, which sets the scale; only the clip limits what is painted.
    // Visible and replayed parts therefore join without a seam.
    Paint(m_backing, shown, draw.dest, draw.picture, draw.color);
    m_pClient->update(shown);
}

void CFrameView::FillBacking(const QRect& rect, const QColor& color) {
    Draw(PendingDraw{rect, QImage(), color});
}

void CFrameView::DrawPicture(const QRect& dest) {
    // Cleared even if no picture can be had below, so that this flag does not make every later
    // paint call DrawFrame again.
    m_bBackingFresh = false;
    QImage picture;
    if (m_document.m_dwFlags & (FDF_GLASS | FDF_INVERT)) {
        // The document renders the picture at the drawn size with the effects; it is copied as it is.
        if (!m_document.RenderEffects(dest.left(), dest.top(), dest.right(), dest.bottom()) ||
            !m_document.m_hFxDC)
            return;
        picture = ImageFromDib(m_document.m_hFxDC->Source());
    } else {
        LockedFrame frame(m_document.m_image);
        // Without a frame nothing is drawn and the backing image keeps its former picture.
        if (!frame)
            return;
        picture = ImageFromDib(frame.Source());
    }
    if (picture.isNull())
        return;
    Draw(PendingDraw{dest, picture, QColor()});
}

void CFrameView::PaintClient(QPainter& painter, const QRect& area) {
    // The size test also catches a backing image that has not been made yet, which is empty.
    if (m_bBackingFresh || m_backing.size() != DrawSize())
        DrawFrame();
    // Uncovering a part of the window brings a paint event for it, and here its waiting drawings
    // are made before the copy.
    Complete(area);
    painter.drawImage(area.topLeft(), m_backing, area);
    PaintMarks(painter);
}

bool CFrameView::OnCmdMsg(int id) {
    // The zoom commands are handled first; for other ids the percentage is 0 and the switch
    // decides. A false result tells the caller that the command was not handled here.
    if (const int percent = ZoomPercent(id)) {
        ZoomTo(percent);
        return true;
    }
    switch (id) {
    case ID_GLASS:
        m_document.m_dwFlags ^= FDF_GLASS;
        DrawFrame();
        return true;
    case ID_INVERT:
        m_document.m_dwFlags ^= FDF_INVERT;
        DrawFrame();
        return true;
    case ID_FILE_CLOSE:
        if (QMdiSubWindow* frame = ChildFrame())
            frame->close();
        return true;
    case ID_END_AUTOPLAY:
        EndAutoPlay();
        return true;
    case ID_SAVE_IMAGES:
        m_pSaver->OnSaveImages();
        return true;
    case ID_SAVE_SETTINGS:
        m_pSaver->OnSaveSettings();
        return true;
    case ID_SAVE_CONTOUR:
        m_pSaver->OnSaveContour();
        return true;
    case ID_ABORT_SAVE:
        m_pSaver->AbortSave(true);
        return true;
    default:
        return false;
    }
}

bool CFrameView::UpdatePlaybackCmdUI(CCmdUI& cmdUI, bool playing, bool repeat, bool endsWhilePlaying) const {
    // A running save disables every command in this switch, whatever the playback flags say.
    switch (cmdUI.m_nID) {
    case ID_PLAY:
    case ID_NEXT:
    case ID_PREV:
        cmdUI.Enable(!playing && !m_bSaving);
        return true;
    case ID_FIRST:
    case ID_LAST:
        cmdUI.Enable((endsWhilePlaying || !playing) && !m_bSaving);
        return true;
    case ID_STOP:
        cmdUI.Enable(playing && !m_bSaving);
        return true;
    case ID_REPEAT:
        cmdUI.Enable(!m_bSaving);
        cmdUI.SetCheck(repeat);
        return true;
    default:
        return false;
    }
}

bool CFrameView::OnUpdateCmdUI(CCmdUI& cmdUI) {
    const int id = cmdUI.m_nID;
    // These commands stay enabled during a save as well.
    if (ZoomPercent(id) != 0 || id == ID_FILE_CLOSE || id == ID_SAVE_CONTOUR) {
        cmdUI.Enable();
        return true;
    }
    switch (id) {
    case ID_END_AUTOPLAY:
        cmdUI.Enable(m_counters.m_nAutoPlayState != AUTOPLAY_OFF);
        return true;
    case ID_GLASS:
        cmdUI.Enable();
        cmdUI.SetCheck((m_document.m_dwFlags & FDF_GLASS) != 0);
        return true;
    case ID_INVERT:
        cmdUI.Enable();
        cmdUI.SetCheck((m_document.m_dwFlags & FDF_INVERT) != 0);
        return true;
    case ID_PANE_FRAME:
        cmdUI.Enable();
        // Frames are counted from 0 in the document and shown from 1.
        cmdUI.SetText(QString::fromUtf8("ﾌﾚｰﾑ %1").arg(m_document.m_nCurFrame + 1));
        return true;
    case ID_PANE_FRAME_TOTAL:
        cmdUI.Enable();
        // A count of 0 is shown as 1.
        cmdUI.SetText(QString::fromUtf8("全 %1 ﾌﾚｰﾑ").arg(std::max(m_document.m_nFrameCount, 1)));
        return true;
    case ID_PANE_SIZE: {
        const QSize drawn = DrawSize();
        cmdUI.Enable();
        // Height comes first: a picture 320 wide and 240 high at 100 % reads 240 x 320, because
        // DrawSize includes the extra pixel.
        cmdUI.SetText(QString::fromUtf8("ｻｲｽﾞ %1 x %2").arg(drawn.height()).arg(drawn.width()));
        return true;
    }
    case ID_PANE_SAVING:
        cmdUI.Enable();
        cmdUI.SetText(m_pSaver->StatusText());
        return true;
    case ID_SAVE_SETTINGS:
    case ID_SAVE_IMAGES:
        cmdUI.Enable(!m_bSaving);
        return true;
    case ID_ABORT_SAVE:
        cmdUI.Enable(m_bSaving != 0);
        return true;
    default:
        return false;
    }
}

// The result may lie outside the frames: a page to the left from frame 3 gives -7, so the caller
// has to limit it. The thumb argument counts only for the two thumb codes.
int CFrameView::ScrollCodeTarget(int code, int thumb, int current, int last) {
    switch (code) {
    case SB_LINELEFT:
        return current - 1;
    case SB_LINERIGHT:
        return current + 1;
    case SB_PAGELEFT:
        return current - kPageFrames;
    case SB_PAGERIGHT:
        return current + kPageFrames;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        return thumb;
    case SB_LEFT:
        return 0;
    case SB_RIGHT:
        return last;
    default:
        return current;
    }
}
