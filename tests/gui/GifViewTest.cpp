#include "GuiFixtures.h"
#include "GuiTests.h"

#include "documents/GifDoc.h"
#include "gif_test_files.h"
#include "qt/CommandIds.h"
#include "views/GifView.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QTest>

using namespace gui_test;

namespace {

struct OpenedGif {
    AppFixture fixture;
    CGifView* view = nullptr;

    explicit OpenedGif(const std::vector<uint8_t>& gif) {
        const QString path = fixture.Write(gif, "anim.gif");
        if (fixture.started && fixture.app->OpenDocumentFile(path))
            view = fixture.ActiveView<CGifView>();
    }
    CGifDoc& Doc() const { return view->GetGifDoc(); }
    bool Enabled(int id) const {
        fixture.Frame().UpdateCommandUi();
        return fixture.Frame().Actions().Get(id)->isEnabled();
    }
    QString Pane(int id) const {
        fixture.Frame().UpdateCommandUi();
        return fixture.Frame().Pane(id)->text();
    }
};

// A GIF whose frames have a pattern of colours, so that every scaled pixel shows where it came from;
// frames at offsets, some clearing what the last one drew around them.
std::vector<uint8_t> MakePatternedGif() {
    struct Placed {
        int left, top, width, height;
        uint8_t flags;
    };
    const Placed frames[] = {{0, 0, 60, 40, 0x04}, {5, 5, 30, 20, 0x04},   {20, 10, 40, 30, 0x08},
                             {0, 0, 25, 15, 0x04}, {35, 20, 25, 20, 0x0C}, {10, 25, 50, 15, 0x04},
                             {0, 0, 60, 40, 0x04}, {3, 7, 11, 13, 0x08}};
    gif_test::GifBuilder gif;
    gif.Screen(60, 40).Loop();
    int n = 0;
    for (const Placed& f : frames) {
        gif.Control(f.flags, 2);
        gif_test::ImageBlock image;
        image.left = f.left;
        image.top = f.top;
        image.width = f.width;
        image.height = f.height;
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x)
                image.pixels.push_back(uint8_t(1 + (x * 7 + y * 13 + n * 31) % 250));
        gif.Image(image);
        ++n;
    }
    gif.Trailer();
    return gif.Data();
}

} // namespace

class GifViewTest : public QObject {
    Q_OBJECT

private slots:
    void stepCommands_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("commandId");
        QTest::addColumn<int>("expected");
        QTest::newRow("next") << 2 << ID_NEXT << 3;
        QTest::newRow("next at the last frame stays") << 4 << ID_NEXT << 4;
        QTest::newRow("previous") << 2 << ID_PREV << 1;
        QTest::newRow("previous at the first frame stays") << 0 << ID_PREV << 0;
        QTest::newRow("first") << 3 << ID_FIRST << 0;
        QTest::newRow("last") << 1 << ID_LAST << 4;
    }

    // Each step loads and draws the frame and moves the scroll bar and pane 101 with it.
    void stepCommands() {
        QFETCH(int, start);
        QFETCH(int, commandId);
        QFETCH(int, expected);
        OpenedGif gif(MakeCountingGif(20, 20, 5));
        QVERIFY(gif.view != nullptr);
        gif.view->StepTo(start);
        gif.fixture.Frame().SendCommand(commandId);
        QCOMPARE(gif.Doc().m_nCurFrame, expected);
        QCOMPARE(gif.view->ScrollBar()->value(), expected);
        QCOMPARE(gif.view->BackingImage().pixel(5, 5), GifColor(expected + 1));
        QCOMPARE(gif.Pane(ID_PANE_FRAME), QString::fromUtf8("ﾌﾚｰﾑ %1").arg(expected + 1));
    }

    void scrollCodes_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("thumb");
        QTest::addColumn<int>("expected");
        QTest::newRow("line left") << int(SB_LINELEFT) << 0 << 2;
        QTest::newRow("line right") << int(SB_LINERIGHT) << 0 << 4;
        QTest::newRow("page left, clamped") << int(SB_PAGELEFT) << 0 << 0;
        QTest::newRow("page right") << int(SB_PAGERIGHT) << 0 << 13;
        QTest::newRow("thumb position") << int(SB_THUMBPOSITION) << 9 << 9;
        QTest::newRow("thumb track") << int(SB_THUMBTRACK) << 7 << 7;
        QTest::newRow("left") << int(SB_LEFT) << 0 << 0;
        QTest::newRow("right") << int(SB_RIGHT) << 0 << 24;
        QTest::newRow("end scroll keeps the frame") << int(SB_ENDSCROLL) << 0 << 3;
    }

    void scrollCodes() {
        QFETCH(int, code);
        QFETCH(int, thumb);
        QFETCH(int, expected);
        OpenedGif gif(MakeCountingGif(8, 8, 25));
        QVERIFY(gif.view != nullptr);
        gif.view->StepTo(3);
        gif.view->OnHScroll(code, thumb);
        QCOMPARE(gif.Doc().m_nCurFrame, expected);
        QCOMPARE(gif.view->ScrollBar()->value(), expected);
    }

    void scrollBarActions_data() {
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("expected");
        QTest::newRow("arrow left") << int(QAbstractSlider::SliderSingleStepSub) << 19;
        QTest::newRow("arrow right") << int(QAbstractSlider::SliderSingleStepAdd) << 21;
        QTest::newRow("page left") << int(QAbstractSlider::SliderPageStepSub) << 10;
        QTest::newRow("page right, clamped") << int(QAbstractSlider::SliderPageStepAdd) << 24;
        QTest::newRow("home") << int(QAbstractSlider::SliderToMinimum) << 0;
        QTest::newRow("end") << int(QAbstractSlider::SliderToMaximum) << 24;
    }

    // The bar's own actions reach the view as scroll codes, and the bar ends on the frame shown.
    void scrollBarActions() {
        QFETCH(int, action);
        QFETCH(int, expected);
        OpenedGif gif(MakeCountingGif(8, 8, 25));
        QVERIFY(gif.view != nullptr);
        gif.view->StepTo(20);
        gif.view->ScrollBar()->triggerAction(QAbstractSlider::SliderAction(action));
        QCOMPARE(gif.Doc().m_nCurFrame, expected);
        QCOMPARE(gif.view->ScrollBar()->value(), expected);
    }

    void playbackRunsOnTimer103AndStopsAtTheEnd() {
        OpenedGif gif(MakeCountingGif(20, 20, 3, 2));
        QVERIFY(gif.view != nullptr);
        QCOMPARE(gif.Doc().m_nPlayInterval, 20);
        gif.fixture.Frame().SendCommand(ID_PLAY);
        QCOMPARE(gif.view->m_bPlaying, 1);
        QVERIFY(gif.view->Timers().IsRunning(IDT_PLAY));

        gif.view->OnTimer(IDT_PLAY);
        QCOMPARE(gif.Doc().m_nCurFrame, 1);
        gif.view->OnTimer(IDT_PLAY);
        QCOMPARE(gif.Doc().m_nCurFrame, 2);
        QCOMPARE(gif.view->BackingImage().pixel(0, 0), GifColor(3));
        // Past the last frame without repeat: stopped, nothing drawn.
        gif.view->OnTimer(IDT_PLAY);
        QCOMPARE(gif.Doc().m_nCurFrame, 2);
        QCOMPARE(gif.view->m_bPlaying, 0);
        QVERIFY(!gif.view->Timers().IsRunning(IDT_PLAY));
    }

    void repeatWrapsToTheFirstFrame() {
        OpenedGif gif(MakeCountingGif(20, 20, 3));
        QVERIFY(gif.view != nullptr);
        gif.fixture.Frame().SendCommand(ID_REPEAT);
        QCOMPARE(gif.view->m_bRepeat, 1);
        gif.fixture.Frame().UpdateCommandUi();
        QVERIFY(gif.fixture.Frame().Actions().Get(ID_REPEAT)->isChecked());
        gif.view->StepTo(2);
        gif.fixture.Frame().SendCommand(ID_PLAY);
        gif.view->OnTimer(IDT_PLAY);
        QCOMPARE(gif.Doc().m_nCurFrame, 0);
        QCOMPARE(gif.view->m_bPlaying, 1);
        QCOMPARE(gif.view->BackingImage().pixel(0, 0), GifColor(1));
    }

    // A one-frame GIF stops at the first tick without repeat and shows its frame again with it.
    void oneFrameGif() {
        OpenedGif gif(MakeCountingGif(20, 20, 1));
        QVERIFY(gif.view != nullptr);
        gif.view->StartPlayback();
        gif.view->OnTimer(IDT_PLAY);
        QCOMPARE(gif.view->m_bPlaying, 0);
        gif.view->m_bRepeat = 1;
        gif.view->StartPlayback();
        gif.view->OnTimer(IDT_PLAY);
        QCOMPARE(gif.view->m_bPlaying, 1);
        QCOMPARE(gif.Doc().m_nCurFrame, 0);
    }

    // The timer really drives playback through the event loop.
    void playbackAdvancesInTheEventLoop() {
        OpenedGif gif(MakeCountingGif(20, 20, 4, 2));
        QVERIFY(gif.view != nullptr);
        gif.fixture.Frame().SendCommand(ID_PLAY);
        QTRY_COMPARE_WITH_TIMEOUT(gif.view->m_bPlaying, 0, 5000);
        QCOMPARE(gif.Doc().m_nCurFrame, 3);
    }

    void enableRules_data() {
        QTest::addColumn<int>("commandId");
        QTest::addColumn<bool>("whenStopped");
        QTest::addColumn<bool>("whilePlaying");
        QTest::newRow("play") << ID_PLAY << true << false;
        QTest::newRow("stop") << ID_STOP << false << true;
        QTest::newRow("repeat") << ID_REPEAT << true << true;
        QTest::newRow("next") << ID_NEXT << true << false;
        QTest::newRow("previous") << ID_PREV << true << false;
        QTest::newRow("first") << ID_FIRST << true << true;
        QTest::newRow("last") << ID_LAST << true << true;
        QTest::newRow("glass") << ID_GLASS << true << true;
        QTest::newRow("invert") << ID_INVERT << true << true;
        QTest::newRow("zoom 50") << ID_ZOOM_50 << true << true;
        QTest::newRow("zoom 200") << ID_ZOOM_200 << true << true;
        QTest::newRow("abort save") << ID_ABORT_SAVE << false << false;
        // Continuous playback is off: it can start, and there is nothing to end.
        QTest::newRow("continuous playback") << ID_AUTOPLAY << true << true;
        QTest::newRow("end continuous playback") << ID_END_AUTOPLAY << false << false;
    }

    void enableRules() {
        QFETCH(int, commandId);
        QFETCH(bool, whenStopped);
        QFETCH(bool, whilePlaying);
        OpenedGif gif(MakeCountingGif(20, 20, 3));
        QVERIFY(gif.view != nullptr);
        QCOMPARE(gif.Enabled(commandId), whenStopped);
        gif.fixture.Frame().SendCommand(ID_PLAY);
        QCOMPARE(gif.Enabled(commandId), whilePlaying);
    }

    // A disabled command does nothing, also when it arrives by its accelerator.
    void disabledCommandIsNotRun() {
        OpenedGif gif(MakeCountingGif(20, 20, 3));
        QVERIFY(gif.view != nullptr);
        gif.fixture.Frame().SendCommand(ID_PLAY);
        gif.fixture.Frame().SendCommand(ID_NEXT);
        QCOMPARE(gif.Doc().m_nCurFrame, 0);
        gif.fixture.Frame().SendCommand(ID_LAST);
        QCOMPARE(gif.Doc().m_nCurFrame, 2);
    }

    void zoom_data() {
        QTest::addColumn<int>("commandId");
        QTest::addColumn<int>("percent");
        QTest::newRow("50") << ID_ZOOM_50 << 50;
        QTest::newRow("75") << ID_ZOOM_75 << 75;
        QTest::newRow("100") << ID_ZOOM_100 << 100;
        QTest::newRow("150") << ID_ZOOM_150 << 150;
        QTest::newRow("200") << ID_ZOOM_200 << 200;
    }

    // The client area becomes the zoomed size less one pixel; the pane shows height, then width.
    void zoom() {
        QFETCH(int, commandId);
        QFETCH(int, percent);
        OpenedGif gif(MakeCountingGif(100, 50, 2));
        QVERIFY(gif.view != nullptr);
        gif.fixture.Frame().SendCommand(commandId);
        const int w = percent * 100 / 100;
        const int h = percent * 50 / 100;
        QCOMPARE(gif.view->ClientSize(), QSize(w - 1, h - 1));
        QCOMPARE(gif.Pane(ID_PANE_SIZE), QString::fromUtf8("ｻｲｽﾞ %1 x %2").arg(h).arg(w));
        // The picture covers the whole drawn area, its last row and column included.
        QCOMPARE(gif.view->BackingImage().size(), QSize(w, h));
        QCOMPARE(gif.view->BackingImage().pixel(w - 1, h - 1), GifColor(1));
    }

    // A 10 x 10 frame at 5, 5 of a 20 x 20 screen at 200 %: drawn at 10, 10 with size 20 x 20.
    void framePlacedOnTheScaledScreen() {
        OpenedGif gif(MakeGif(20, 20, {{0, 0, 20, 20, 0x04, 1}, {5, 5, 10, 10, 0x04, 2}}));
        QVERIFY(gif.view != nullptr);
        gif.fixture.Frame().SendCommand(ID_ZOOM_200);
        gif.view->StepTo(1);
        const QImage& image = gif.view->BackingImage();
        QCOMPARE(gif.view->m_rcLast.left, 10);
        QCOMPARE(gif.view->m_rcLast.top, 10);
        QCOMPARE(gif.view->m_rcLast.right, 30);
        QCOMPARE(gif.view->m_rcLast.bottom, 30);
        QCOMPARE(image.pixel(10, 10), GifColor(2));
        QCOMPARE(image.pixel(29, 29), GifColor(2));
        // Outside the frame the earlier frame stays.
        QCOMPARE(image.pixel(9, 10), GifColor(1));
        QCOMPARE(image.pixel(30, 29), GifColor(1));
    }

    void disposalClearing_data() {
        QTest::addColumn<int>("controlFlags");
        QTest::addColumn<QRgb>("outside");
        QTest::newRow("restore to background clears") << 0x08 << qRgb(255, 255, 255);
        QTest::newRow("restore to previous clears too") << 0x0C << qRgb(255, 255, 255);
        QTest::newRow("keep leaves the earlier frame") << 0x04 << GifColor(1);
    }

    // Bit 3 of the new frame's flags clears what the last rectangle drew outside the new one.
    void disposalClearing() {
        QFETCH(int, controlFlags);
        QFETCH(QRgb, outside);
        OpenedGif gif(MakeGif(20, 20, {{0, 0, 20, 20, 0x04, 1}, {5, 5, 10, 10, uint8_t(controlFlags), 2}}));
        QVERIFY(gif.view != nullptr);
        gif.view->StepTo(1);
        const QImage& image = gif.view->BackingImage();
        QCOMPARE(image.pixel(5, 5), GifColor(2));
        QCOMPARE(image.pixel(14, 14), GifColor(2));
        for (const QPoint p :
             {QPoint(0, 0), QPoint(4, 10), QPoint(15, 10), QPoint(10, 4), QPoint(10, 15), QPoint(19, 19)})
            QCOMPARE(image.pixel(p), outside);
    }

    void effectSwitches_data() {
        QTest::addColumn<int>("commandId");
        QTest::addColumn<uint>("flag");
        QTest::addColumn<QRgb>("drawn");
        // A solid frame looks the same through glass; inversion complements its palette colour.
        QTest::newRow("glass") << ID_GLASS << uint(FDF_GLASS) << GifColor(1);
        QTest::newRow("invert") << ID_INVERT << uint(FDF_INVERT) << Inverted(GifColor(1));
    }

    // The effect commands switch their bit and check mark and redraw; switched off again the
    // picture is the unchanged one.
    void effectSwitches() {
        QFETCH(int, commandId);
        QFETCH(uint, flag);
        QFETCH(QRgb, drawn);
        OpenedGif gif(MakeCountingGif(20, 20, 2));
        QVERIFY(gif.view != nullptr);
        const QImage before = gif.view->BackingImage();
        gif.fixture.Frame().SendCommand(commandId);
        QCOMPARE(gif.Doc().m_dwFlags & flag, flag);
        QCOMPARE(gif.view->BackingImage().pixel(19, 19), drawn);
        gif.fixture.Frame().UpdateCommandUi();
        QVERIFY(gif.fixture.Frame().Actions().Get(commandId)->isChecked());
        gif.fixture.Frame().SendCommand(commandId);
        QCOMPARE(gif.Doc().m_dwFlags & flag, 0u);
        gif.fixture.Frame().UpdateCommandUi();
        QVERIFY(!gif.fixture.Frame().Actions().Get(commandId)->isChecked());
        QCOMPARE(gif.view->BackingImage(), before);
    }

    // With an effect on, the frame still goes to its scaled place on the screen.
    void effectsKeepTheFramePlace() {
        OpenedGif gif(MakeGif(20, 20, {{0, 0, 20, 20, 0x04, 1}, {5, 5, 10, 10, 0x04, 2}}));
        QVERIFY(gif.view != nullptr);
        gif.fixture.Frame().SendCommand(ID_ZOOM_200);
        gif.fixture.Frame().SendCommand(ID_INVERT);
        gif.view->StepTo(1);
        const QImage& image = gif.view->BackingImage();
        QCOMPARE(image.pixel(10, 10), Inverted(GifColor(2)));
        QCOMPARE(image.pixel(29, 29), Inverted(GifColor(2)));
        QCOMPARE(image.pixel(9, 9), Inverted(GifColor(1)));
    }

    // The arrow keys are accelerators for first and last frame, wherever the focus is in the window.
    void arrowKeysGoToFirstAndLast() {
        OpenedGif gif(MakeCountingGif(20, 20, 5));
        QVERIFY(gif.view != nullptr);
        CMainFrame& frame = gif.fixture.Frame();
        frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        gif.view->setFocus();
        QTest::keyClick(gif.view, Qt::Key_Right);
        QCOMPARE(gif.Doc().m_nCurFrame, 4);
        QTest::keyClick(gif.view, Qt::Key_Left);
        QCOMPARE(gif.Doc().m_nCurFrame, 0);
    }

    // Fit to screen maximises the child window; the picture then fills the whole client area.
    void fitToScreen() {
        OpenedGif gif(MakeCountingGif(20, 10, 1));
        QVERIFY(gif.view != nullptr);
        gif.view->FitToScreen();
        QVERIFY(gif.view->ChildFrame()->isMaximized());
        const QSize drawn = gif.view->DrawSize();
        QVERIFY(drawn.width() > 100);
        QCOMPARE(gif.view->BackingImage().size(), drawn);
        QCOMPARE(gif.view->BackingImage().pixel(drawn.width() - 1, drawn.height() - 1), GifColor(1));
    }

    void autoPlayOpened_data() {
        QTest::addColumn<int>("zoomChoice");
        QTest::addColumn<QSize>("client");
        QTest::newRow("50 %") << 0 << QSize(19, 9);
        QTest::newRow("200 %") << 4 << QSize(79, 39);
        QTest::newRow("fit to screen") << 5 << QSize();
    }

    // A file that continuous playback opened goes to the top left with the zoom choice and plays
    // once; its end tells continuous playback to move on.
    void autoPlayOpened() {
        QFETCH(int, zoomChoice);
        QFETCH(QSize, client);
        AppFixture fixture;
        fixture.app->m_counters.m_nAutoPlayState = AUTOPLAY_OPEN_NEXT;
        fixture.app->m_nAutoPlayZoom = zoomChoice;
        QVERIFY(fixture.app->OpenDocumentFile(fixture.Write(MakeCountingGif(40, 20, 2), "auto.gif")));
        CGifView* view = fixture.ActiveView<CGifView>();
        QVERIFY(view != nullptr);
        QCOMPARE(fixture.app->m_counters.m_nAutoPlayState, int(AUTOPLAY_OPENED));
        QCOMPARE(view->ChildFrame()->pos(), QPoint(0, 0));
        if (client.isValid())
            QCOMPARE(view->ClientSize(), client);
        else
            QVERIFY(view->ChildFrame()->isMaximized());
        QCOMPARE(view->m_bPlaying, 1);
        view->OnTimer(IDT_PLAY);
        view->OnTimer(IDT_PLAY);
        QCOMPARE(view->m_bPlaying, 0);
        QCOMPARE(fixture.app->m_counters.m_nAutoPlayState, int(AUTOPLAY_DONE));
    }

    // Ending continuous playback makes the file shown the last of the list and jumps to its end; the
    // command is there only while continuous playback runs.
    void endAutoPlay() {
        OpenedGif gif(MakeCountingGif(20, 20, 4));
        QVERIFY(gif.view != nullptr);
        QVERIFY(!gif.Enabled(ID_END_AUTOPLAY));
        gif.fixture.app->m_counters.m_nAutoPlayState = AUTOPLAY_OPENED;
        gif.fixture.app->m_autoPlayFiles = QStringList{"a.gif", "b.gif", "c.gif"};
        QVERIFY(gif.Enabled(ID_END_AUTOPLAY));
        gif.fixture.Frame().SendCommand(ID_END_AUTOPLAY);
        QCOMPARE(gif.fixture.app->m_nAutoPlayIndex, 2);
        QCOMPARE(gif.Doc().m_nCurFrame, 3);
    }

    // Sizing the window by hand reloads the frame and stretches it over the new client area.
    void resizeStretchesThePicture() {
        OpenedGif gif(MakeCountingGif(40, 20, 3));
        QVERIFY(gif.view != nullptr);
        gif.view->StepTo(2);
        QMdiSubWindow* child = gif.view->ChildFrame();
        child->resize(child->size() + QSize(37, 11));
        QCOMPARE(gif.view->ClientSize(), QSize(39 + 37, 19 + 11));
        QCOMPARE(gif.view->BackingImage().size(), QSize(77, 31));
        QCOMPARE(gif.view->BackingImage().pixel(76, 30), GifColor(3));
        QCOMPARE(gif.Pane(ID_PANE_SIZE), QString::fromUtf8("ｻｲｽﾞ 31 x 77"));
        QCOMPARE(gif.Doc().m_nCurFrame, 2);
    }
    void shownPartFirst_data() {
        QTest::addColumn<int>("zoom");
        QTest::addColumn<int>("effect");
        QTest::addColumn<QPoint>("place");
        QTest::addColumn<QPoint>("placeLater");
        QTest::newRow("200 %, right part hidden") << ID_ZOOM_200 << 0 << QPoint(-60, 0) << QPoint(0, 200);
        QTest::newRow("200 %, left and top hidden, glass")
            << ID_ZOOM_200 << ID_GLASS << QPoint(-70, -30) << QPoint(-10, -50);
        QTest::newRow("150 %, bottom hidden, inverted")
            << ID_ZOOM_150 << ID_INVERT << QPoint(150, -2) << QPoint(-33, 10);
        QTest::newRow("100 %, corner hidden") << ID_ZOOM_100 << 0 << QPoint(-30, -25) << QPoint(-20, -20);
        QTest::newRow("75 %, half hidden") << ID_ZOOM_75 << 0 << QPoint(-25, 0) << QPoint(0, 0);
    }

    // A window partly outside the workspace draws only what shows of each frame, the rest when it
    // comes into view; what it shows (its grab) and its whole picture are pixel for pixel those of
    // the same file in a window drawn whole, frame after frame, moved in between.
    void shownPartFirst() {
        QFETCH(int, zoom);
        QFETCH(int, effect);
        QFETCH(QPoint, place);
        QFETCH(QPoint, placeLater);
        AppFixture fixture;
        QVERIFY(fixture.started);
        QMdiArea* area = fixture.Frame().MdiArea();
        QVERIFY(area != nullptr);
        const auto open = [&](const char* name) -> CGifView* {
            if (!fixture.app->OpenDocumentFile(fixture.Write(MakePatternedGif(), name)))
                return nullptr;
            auto* view = fixture.ActiveView<CGifView>();
            fixture.Frame().SendCommand(zoom);
            if (effect)
                fixture.Frame().SendCommand(effect);
            return view;
        };
        CGifView* part = open("part.gif");
        CGifView* whole = open("whole.gif");
        QVERIFY(part && whole);
        QVERIFY(part != whole);
        // The whole one at the top left, in front; the other where part of it is out of view.
        whole->ChildFrame()->move(0, 0);
        const QSize viewport = area->viewport()->size();
        const auto placeAt = [&](QPoint p) {
            // A negative place puts that many pixels of the view beyond the workspace's right edge,
            // of the window beyond its bottom edge.
            const QSize size = part->ChildFrame()->size();
            const int viewRight = part->mapTo(part->ChildFrame(), QPoint(part->width(), 0)).x();
            part->ChildFrame()->move(p.x() < 0 ? viewport.width() - viewRight - p.x() : p.x(),
                                     p.y() < 0 ? viewport.height() - size.height() - p.y() : p.y());
            QApplication::processEvents();
        };
        placeAt(place);
        whole->ChildFrame()->raise();
        QApplication::processEvents();
        QCOMPARE(whole->Client()->visibleRegion(), QRegion(whole->Client()->rect()));
        bool skipped = false;
        for (int frame = 0; frame < whole->GetGifDoc().m_nFrameCount; ++frame) {
            if (frame == 4)
                placeAt(placeLater);
            part->StepTo(frame);
            whole->StepTo(frame);
            skipped = skipped || !part->PendingRegion().isEmpty();
        }
        QVERIFY2(skipped, "the hidden part was drawn at once");
        const QImage shown = part->Client()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage& expected = whole->BackingImage();
        QCOMPARE(shown, expected.copy(part->Client()->rect()));
        QCOMPARE(part->BackingImage(), expected);
    }
};

int RunGifViewTests(int argc, char** argv) {
    GifViewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "GifViewTest.moc"
