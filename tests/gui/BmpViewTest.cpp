#include "GuiFixtures.h"
#include "GuiTests.h"

#include "documents/AppCounters.h"
#include "documents/FrameDoc.h"
#include "qt/CommandIds.h"
#include "views/BmpView.h"

#include <QAction>
#include <QLabel>
#include <QTest>

using namespace gui_test;

class BmpViewTest : public QObject {
    Q_OBJECT

private slots:
    void zoom_data() {
        QTest::addColumn<int>("commandId");
        QTest::addColumn<int>("percent");
        QTest::newRow("50") << ID_ZOOM_50 << 50;
        QTest::newRow("100") << ID_ZOOM_100 << 100;
        QTest::newRow("200") << ID_ZOOM_200 << 200;
    }

    // The picture fills the client area plus one pixel: left half red, right half blue.
    void zoom() {
        QFETCH(int, commandId);
        QFETCH(int, percent);
        AppFixture fixture;
        QVERIFY(fixture.app->OpenDocumentFile(fixture.Write(MakeBmp(100, 50), "pic.bmp")));
        CBmpView* view = fixture.ActiveView<CBmpView>();
        QVERIFY(view != nullptr);
        QVERIFY(view->ScrollBar() == nullptr);
        fixture.Frame().SendCommand(commandId);
        const int w = percent, h = percent / 2;
        QCOMPARE(view->ClientSize(), QSize(w - 1, h - 1));
        fixture.Frame().UpdateCommandUi();
        QCOMPARE(fixture.Frame().Pane(ID_PANE_SIZE)->text(), QString::fromUtf8("ｻｲｽﾞ %1 x %2").arg(h).arg(w));
        const QImage& image = view->BackingImage();
        QCOMPARE(image.size(), QSize(w, h));
        QCOMPARE(image.pixel(0, 0), qRgb(255, 0, 0));
        QCOMPARE(image.pixel(w / 2 - 1, h - 1), qRgb(255, 0, 0));
        QCOMPARE(image.pixel(w / 2, 0), qRgb(0, 0, 255));
        QCOMPARE(image.pixel(w - 1, h - 1), qRgb(0, 0, 255));
    }

    void effects_data() {
        QTest::addColumn<int>("flags");
        QTest::newRow("glass") << int(FDF_GLASS);
        QTest::newRow("invert") << int(FDF_INVERT);
        QTest::newRow("both") << int(FDF_GLASS | FDF_INVERT);
    }

    // A 17 x 9 picture at 100 %: whole 8 x 8 tiles turn by 180 degrees, the right margin column is
    // mirrored vertically within the band, the bottom margin row horizontally within each tile;
    // inversion complements every channel, after the glass.
    void effects() {
        QFETCH(int, flags);
        AppFixture fixture;
        QVERIFY(fixture.app->OpenDocumentFile(fixture.Write(MakePatternBmp(17, 9), "pattern.bmp")));
        CBmpView* view = fixture.ActiveView<CBmpView>();
        QVERIFY(view != nullptr);
        QCOMPARE(view->BackingImage().size(), QSize(17, 9));
        if (flags & FDF_GLASS)
            fixture.Frame().SendCommand(ID_GLASS);
        if (flags & FDF_INVERT)
            fixture.Frame().SendCommand(ID_INVERT);
        const bool glass = flags & FDF_GLASS;
        const auto expect = [&](QRgb c) { return (flags & FDF_INVERT) ? Inverted(c) : c; };
        struct Probe {
            QPoint drawn;
            QPoint fromGlass; // the source pixel with glass on
        };
        const Probe probes[] = {
            {{0, 0}, {7, 7}},   {{7, 7}, {0, 0}}, {{8, 0}, {15, 7}}, {{10, 3}, {13, 4}}, {{16, 0}, {16, 7}},
            {{16, 5}, {16, 2}}, {{3, 8}, {4, 8}}, {{9, 8}, {14, 8}}, {{16, 8}, {16, 8}},
        };
        const QImage& image = view->BackingImage();
        for (const Probe& probe : probes) {
            const QPoint source = glass ? probe.fromGlass : probe.drawn;
            QCOMPARE(image.pixel(probe.drawn), expect(PatternColor(source.x(), source.y())));
        }
        // Both off again: the picture as it was.
        if (flags & FDF_GLASS)
            fixture.Frame().SendCommand(ID_GLASS);
        if (flags & FDF_INVERT)
            fixture.Frame().SendCommand(ID_INVERT);
        for (const Probe& probe : probes)
            QCOMPARE(image.pixel(probe.drawn), PatternColor(probe.drawn.x(), probe.drawn.y()));
    }

    // At 200 % the effects work on the picture as drawn: a glass tile covers 4 x 4 picture pixels.
    void glassAtDoubleSize() {
        AppFixture fixture;
        QVERIFY(fixture.app->OpenDocumentFile(fixture.Write(MakePatternBmp(8, 8), "pattern.bmp")));
        CBmpView* view = fixture.ActiveView<CBmpView>();
        QVERIFY(view != nullptr);
        fixture.Frame().SendCommand(ID_ZOOM_200);
        fixture.Frame().SendCommand(ID_GLASS);
        const QImage& image = view->BackingImage();
        QCOMPARE(image.size(), QSize(16, 16));
        // Drawn pixel (0, 0) is drawn pixel (7, 7) of the scaled picture: picture pixel (3, 3).
        QCOMPARE(image.pixel(0, 0), PatternColor(3, 3));
        QCOMPARE(image.pixel(8, 8), PatternColor(7, 7));
        QCOMPARE(image.pixel(15, 15), PatternColor(4, 4));
    }

    // Opened by continuous playback: the zoom choice, and done at once so that the picture stays for
    // one interval.
    void autoPlayOpened() {
        AppFixture fixture;
        fixture.app->m_counters.m_nAutoPlayState = AUTOPLAY_OPEN_NEXT;
        fixture.app->m_nAutoPlayZoom = 3;
        QVERIFY(fixture.app->OpenDocumentFile(fixture.Write(MakeBmp(40, 20), "auto.bmp")));
        CBmpView* view = fixture.ActiveView<CBmpView>();
        QVERIFY(view != nullptr);
        QCOMPARE(view->ClientSize(), QSize(59, 29));
        QCOMPARE(fixture.app->m_counters.m_nAutoPlayState, int(AUTOPLAY_DONE));
    }

    // One picture: playback and stepping have no handler and stay disabled; the rest is available.
    void commands_data() {
        QTest::addColumn<int>("commandId");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("play") << ID_PLAY << false;
        QTest::newRow("stop") << ID_STOP << false;
        QTest::newRow("repeat") << ID_REPEAT << false;
        QTest::newRow("next") << ID_NEXT << false;
        QTest::newRow("first") << ID_FIRST << false;
        QTest::newRow("glass") << ID_GLASS << true;
        QTest::newRow("invert") << ID_INVERT << true;
        QTest::newRow("zoom 75") << ID_ZOOM_75 << true;
        QTest::newRow("close") << ID_FILE_CLOSE << true;
    }

    void commands() {
        QFETCH(int, commandId);
        QFETCH(bool, enabled);
        AppFixture fixture;
        QVERIFY(fixture.app->OpenDocumentFile(fixture.Write(MakeBmp(20, 10), "pic.bmp")));
        fixture.Frame().UpdateCommandUi();
        QCOMPARE(fixture.Frame().Actions().Get(commandId)->isEnabled(), enabled);
        QCOMPARE(fixture.Frame().Pane(ID_PANE_FRAME)->text(), QString::fromUtf8("ﾌﾚｰﾑ 1"));
    }
};

int RunBmpViewTests(int argc, char** argv) {
    BmpViewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "BmpViewTest.moc"
