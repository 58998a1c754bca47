#include "GuiFixtures.h"
#include "GuiTests.h"
#include "SaveFixtures.h"

#include "documents/PinoDoc.h"
#include "output/BmpOutput.h"
#include "platform/host/SoundPlayer.h"
#include "platform/raster/DibTypes.h"
#include "qt/CommandIds.h"
#include "views/PinoView.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QTest>

#include <string>
#include <vector>

using namespace gui_test;

namespace {

// The colours of the test pictures a.bmp and b.bmp.
const QRgb kColorA = qRgb(200, 40, 10);
const QRgb kColorB = qRgb(10, 90, 220);

// The block of colour B that a.bmp holds when it is drawn with a shape; pixel (3, 3) stays colour A.
const QRect kShape(5, 1, 2, 2);

// An 8-bit picture filled with one index of a palette that holds both colours: a script reads every
// picture with the first picture's colour table. shape: the block kShape in index 1.
bool WriteFlatPicture(const std::string& path, uint8_t index, bool shape = false) {
    BitmapInfo256 info;
    info.bmiHeader.biWidth = 8;
    info.bmiHeader.biHeight = 6;
    info.bmiHeader.biBitCount = 8;
    if (!ComputeSizeImage(info.bmiHeader))
        return false;
    const auto entry = [](QRgb c) {
        return RgbQuad{uint8_t(qBlue(c)), uint8_t(qGreen(c)), uint8_t(qRed(c)), 0};
    };
    info.bmiColors[0] = entry(kColorA);
    info.bmiColors[1] = entry(kColorB);
    std::vector<uint8_t> bits(info.bmiHeader.biSizeImage, index);
    const int height = info.bmiHeader.biHeight;
    for (int y = kShape.top(); shape && y <= kShape.bottom(); ++y) {
        for (int x = kShape.left(); x <= kShape.right(); ++x)
            bits[size_t((height - 1 - y) * 8 + x)] = 1; // rows of 8 bytes, bottom row first
    }
    return WritePictureAsBmp(path, info, bits.data()).IsOk();
}

class RecordingSoundPlayer : public SoundPlayer {
public:
    void Play(const std::string& path) override { played.push_back(path); }
    std::vector<std::string> played;
};

struct OpenedScript {
    QString oldDirectory = QDir::currentPath(); // opening a script changes it
    AppFixture fixture;
    CPinoView* view = nullptr;
    RecordingSoundPlayer sounds;

    // recordSounds false: the sounds go to the application's own player. shapedA: a.bmp holds kShape.
    explicit OpenedScript(const std::string& script, bool recordSounds = true, bool shapedA = false) {
        if (!WriteFlatPicture(fixture.dir.File("a.bmp"), 0, shapedA) ||
            !WriteFlatPicture(fixture.dir.File("b.bmp"), 1))
            return;
        fixture.Write({'R', 'I', 'F', 'F'}, "s.wav");
        const QString path = fixture.Write(std::vector<uint8_t>(script.begin(), script.end()), "script.txt");
        if (fixture.started && fixture.app->OpenDocumentFile(path))
            view = fixture.ActiveView<CPinoView>();
        if (view && recordSounds)
            Doc().SetSoundPlayer(sounds);
    }
    ~OpenedScript() { QDir::setCurrent(oldDirectory); }
    CPinoDoc& Doc() const { return view->GetPinoDoc(); }
    QRgb Shown() const { return view->BackingImage().pixel(3, 3); }
    QString Pane(int id) const {
        fixture.Frame().UpdateCommandUi();
        return fixture.Frame().Pane(id)->text();
    }
    bool Enabled(int id) const {
        fixture.Frame().UpdateCommandUi();
        return fixture.Frame().Actions().Get(id)->isEnabled();
    }
};

const char* const kLoopScript = "10 START a.bmp 1000\r\n20 SHOW b.bmp 200\r\n30 GOTO 20\r\n";

} // namespace

class PinoViewTest : public QObject {
    Q_OBJECT

private slots:
    // The script has two frames; the first tick after Play comes after 10 ms and shows b.bmp.
    void loopScriptPlaysItsSecondFrameForItsDuration() {
        OpenedScript script(kLoopScript);
        QVERIFY(script.view != nullptr);
        QCOMPARE(script.Doc().m_nFrameCount, 2);
        QCOMPARE(script.view->ScrollBar()->maximum(), 1);
        QCOMPARE(script.Shown(), kColorA);

        script.fixture.Frame().SendCommand(ID_PLAY);
        QVERIFY(script.view->Timers().IsRunning(IDT_PLAY));
        QCOMPARE(script.view->Timers().Interval(IDT_PLAY), 10);
        QVERIFY(!script.Enabled(ID_FIRST));
        QVERIFY(!script.Enabled(ID_LAST));

        script.view->OnTimer(IDT_PLAY);
        QCOMPARE(script.Doc().m_nCurFrame, 1);
        QCOMPARE(script.Shown(), kColorB);
        QCOMPARE(script.view->Timers().Interval(IDT_PLAY), 200);
    }

    void loopScriptEnd_data() {
        QTest::addColumn<bool>("repeat");
        QTest::newRow("without repeat") << false;
        QTest::newRow("with repeat") << true;
    }

    // Without repeat playback stops on the second frame; with it b.bmp comes again every 200 ms.
    void loopScriptEnd() {
        QFETCH(bool, repeat);
        OpenedScript script(kLoopScript);
        QVERIFY(script.view != nullptr);
        if (repeat)
            script.fixture.Frame().SendCommand(ID_REPEAT);
        script.fixture.Frame().SendCommand(ID_PLAY);
        script.view->OnTimer(IDT_PLAY);
        for (int tick = 0; tick < 3; ++tick) {
            script.view->OnTimer(IDT_PLAY);
            QCOMPARE(script.Doc().m_nCurFrame, 1);
            QCOMPARE(script.view->m_bPlaying != 0, repeat);
            QCOMPARE(script.view->Timers().IsRunning(IDT_PLAY), repeat);
            QCOMPARE(script.Pane(ID_PANE_FRAME), QString::fromUtf8("ﾌﾚｰﾑ 2"));
            if (repeat) {
                QCOMPARE(script.view->Timers().Interval(IDT_PLAY), 200);
                QCOMPARE(script.Shown(), kColorB);
            }
        }
    }

    void stepsAtTheEnds_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("commandId");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("sounds");
        QTest::newRow("next") << 0 << ID_NEXT << 1 << 1;
        QTest::newRow("next on the last frame plays again") << 1 << ID_NEXT << 1 << 1;
        QTest::newRow("previous") << 1 << ID_PREV << 0 << 0;
        QTest::newRow("previous on the first frame") << 0 << ID_PREV << 0 << 0;
        QTest::newRow("first") << 1 << ID_FIRST << 0 << 0;
        QTest::newRow("last") << 0 << ID_LAST << 1 << 1;
    }

    // Stepping positions the script and executes the frame's command, also where the frame stays.
    void stepsAtTheEnds() {
        QFETCH(int, start);
        QFETCH(int, commandId);
        QFETCH(int, expected);
        QFETCH(int, sounds);
        OpenedScript script("10 START a.bmp 100\r\n20 PLAY s.wav\r\n30 END\r\n");
        QVERIFY(script.view != nullptr);
        QCOMPARE(script.Doc().m_nFrameCount, 2);
        script.view->PositionFrame(start);
        script.sounds.played.clear();
        script.fixture.Frame().SendCommand(commandId);
        QCOMPARE(script.Doc().m_nCurFrame, expected);
        QCOMPARE(script.view->ScrollBar()->value(), expected);
        QCOMPARE(int(script.sounds.played.size()), sounds);
        QCOMPARE(script.Shown(), kColorA);
        QCOMPARE(script.Pane(ID_PANE_FRAME), QString::fromUtf8("ﾌﾚｰﾑ %1").arg(expected + 1));
    }

    // Play on the last frame without repeat stops at the first tick and executes nothing.
    void playOnTheLastFrameStopsAtTheFirstTick() {
        OpenedScript script("10 START a.bmp 100\r\n20 PLAY s.wav\r\n30 GOTO 20\r\n");
        QVERIFY(script.view != nullptr);
        QCOMPARE(script.Doc().m_nFrameCount, 2);
        script.fixture.Frame().SendCommand(ID_LAST);
        QCOMPARE(int(script.sounds.played.size()), 1);
        script.fixture.Frame().SendCommand(ID_PLAY);
        script.view->OnTimer(IDT_PLAY);
        QCOMPARE(script.view->m_bPlaying, 0);
        QVERIFY(!script.view->Timers().IsRunning(IDT_PLAY));
        QCOMPARE(script.Doc().m_nCurFrame, 1);
        QCOMPARE(int(script.sounds.played.size()), 1);
    }

    void runOffTheTable_data() {
        QTest::addColumn<bool>("repeat");
        QTest::newRow("without repeat") << false;
        QTest::newRow("with repeat") << true;
    }

    // A run that leaves its table stays on the last frame and executes its command at every tick.
    void runOffTheTable() {
        QFETCH(bool, repeat);
        OpenedScript script("10 START a.bmp 100\r\n20 SHOW b.bmp 300\r\n30 PLAY s.wav\r\n");
        QVERIFY(script.view != nullptr);
        QCOMPARE(script.Doc().m_nFrameCount, 3);
        if (repeat)
            script.fixture.Frame().SendCommand(ID_REPEAT);
        script.fixture.Frame().SendCommand(ID_LAST);
        script.sounds.played.clear();
        const QRgb shown = script.Shown(); // the "PLAY" frame keeps the picture before it
        script.fixture.Frame().SendCommand(ID_PLAY);
        for (int tick = 1; tick <= 3; ++tick) {
            script.view->OnTimer(IDT_PLAY);
            QCOMPARE(script.Doc().m_nCurFrame, 2);
            QCOMPARE(int(script.sounds.played.size()), tick);
            QVERIFY(script.view->Timers().IsRunning(IDT_PLAY));
            QCOMPARE(script.view->Timers().Interval(IDT_PLAY), 10);
            QCOMPARE(script.Shown(), shown);
        }
    }

    // The application's player takes a file that is no playable sound and returns at once; playback
    // goes on with the next step.
    void unplayableSoundsPlayThrough() {
        OpenedScript script(
            "10 START a.bmp 100\r\n20 PLAY s.wav\r\n30 PLAY none.wav\r\n40 SHOW b.bmp 100\r\n", false);
        QVERIFY(script.view != nullptr);
        QCOMPARE(script.Doc().m_nFrameCount, 4);
        script.fixture.Frame().SendCommand(ID_PLAY);
        for (int frame = 1; frame <= 3; ++frame) {
            script.view->OnTimer(IDT_PLAY);
            QCOMPARE(script.Doc().m_nCurFrame, frame);
            QVERIFY(script.view->Timers().IsRunning(IDT_PLAY));
        }
        QCOMPARE(script.Shown(), kColorB);
        QCOMPARE(script.view->Timers().Interval(IDT_PLAY), 100);
    }

    // A GIF save writes the first frame and the "SHOW" frames, one tick for every frame of the range.
    void gifSaveWritesTheFirstAndTheShowFrames() {
        OpenedScript script(
            "10 START a.bmp 100\r\n20 REM LOOP_POINT\r\n30 SHOW b.bmp 100\r\n40 SHOW a.bmp 100\r\n");
        QVERIFY(script.view != nullptr);
        QCOMPARE(script.Doc().m_nFrameCount, 4);
        save_test::FakeSaveDialogs dialogs;
        script.view->Saver().SetDialogs(&dialogs);
        script.Doc().m_save.nFrameSelect = SAVE_ALL;
        dialogs.path = QString::fromStdString(script.fixture.dir.File("out.gif"));
        dialogs.filterIndex = 1;
        script.fixture.Frame().SendCommand(ID_SAVE_IMAGES);
        int ticks = 0;
        while (ticks < 100 && script.view->Saver().IsSaving()) {
            script.view->OnTimer(IDT_SAVE);
            ++ticks;
        }
        QCOMPARE(ticks, 4);
        const auto written = testing_support::ReadWithGiflib(script.fixture.dir.File("out.gif"));
        QVERIFY2(written.ok, written.error.c_str());
        QCOMPARE(int(written.frames.size()), 3);
    }

    // The contour command's traced points show in yellow on the window, not in the picture; the next
    // step covers them, and a repaint of the window shows them again.
    void contourPointsShowUntilTheNextStep() {
        OpenedScript script("10 START a.bmp 100\r\n20 SHOW b.bmp 100\r\n", true, true);
        QVERIFY(script.view != nullptr);
        script.fixture.Frame().show();
        const auto yellowPixels = [&script] {
            const QImage shown = script.view->Client()->grab().toImage();
            QList<QPoint> found;
            for (int y = 0; y < shown.height(); ++y) {
                for (int x = 0; x < shown.width(); ++x) {
                    if (shown.pixel(x, y) == qRgb(255, 255, 0))
                        found.append(QPoint(x, y));
                }
            }
            return found;
        };
        QVERIFY(yellowPixels().isEmpty());

        // A target that cannot be written is reported; the trace is done all the same.
        save_test::FakeSaveDialogs dialogs;
        script.view->Saver().SetDialogs(&dialogs);
        dialogs.contourPath = QString::fromStdString(script.fixture.dir.Path().string());
        script.fixture.Frame().SendCommand(ID_SAVE_CONTOUR);
        QCOMPARE(script.fixture.prompt.messages, std::vector<std::string>{kSaveFailedMessage});
        QVERIFY(!yellowPixels().isEmpty());

        dialogs.contourPath = QString::fromStdString(script.fixture.dir.File("shape.dat"));
        script.fixture.Frame().SendCommand(ID_SAVE_CONTOUR);
        QVERIFY(QFileInfo::exists(dialogs.contourPath));
        QCOMPARE(script.fixture.prompt.messages.size(), size_t(1));
        const QList<QPoint> marks = yellowPixels();
        QVERIFY(!marks.isEmpty());
        QVERIFY(marks.contains(kShape.topLeft())); // the trace starts at the shape's first pixel
        for (const QPoint& p : marks)
            QVERIFY2(kShape.adjusted(-1, -1, 1, 1).contains(p),
                     qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
        QCOMPARE(script.view->BackingImage().pixel(kShape.topLeft()), kColorB);

        script.fixture.Frame().SendCommand(ID_NEXT);
        QCOMPARE(script.Doc().m_nCurFrame, 1);
        QVERIFY(yellowPixels().isEmpty());
        script.view->ChildFrame()->hide();
        script.view->ChildFrame()->show();
        QCOMPARE(yellowPixels(), marks);
    }

    // The continuous-playback end has no handler in a script window.
    void endOfContinuousPlaybackIsDisabled() {
        OpenedScript script(kLoopScript);
        QVERIFY(script.view != nullptr);
        QVERIFY(!script.Enabled(ID_END_AUTOPLAY));
    }
};

int RunPinoViewTests(int argc, char** argv) {
    PinoViewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PinoViewTest.moc"
