/*
 * Drives the movie view through its commands, scroll codes and timer handlers, and checks the
 * scroll bar, the graph, the document and the shown picture against each other. A test opens a
 * generated clip through OpenedMovie, which starts an application of its own, so tests share no
 * view or document. Clip frames carry their number as a pattern of bright and dark cells, which
 * lets a picture prove which frame it is. Timer handlers are mostly called by hand, so the number
 * of ticks is exact, while results from the graph's thread are awaited with the QTRY macros.
 */
#include "GuiFixtures.h"
#include "GuiTests.h"
#include "SaveFixtures.h"
#include "movie_clips.h"

#include "documents/AppCounters.h"
#include "documents/TarvoDoc.h"
#include "qt/CommandIds.h"
#include "qt/DibImage.h"
#include "qt/QtAudioOutput.h"
#include "qt/VideoWindow.h"
#include "views/TarvoView.h"

#include <QAction>
#include <QLabel>
#include <QMdiSubWindow>
#include <QProcess>
#include <QScrollBar>
#include <QTest>

#include <cmath>

using namespace gui_test;
using movie_clips::ClipSpec;

namespace {

// 150 frames at 15 a second last ten seconds. With B-frames and a key frame only every 12 frames
// or so, most seeks land on a frame that has to be decoded from earlier ones.
const ClipSpec kClip150 = {"doc-h264.mp4", "15", 150, "-c:v libx264 -bf 2 -g 12 -pix_fmt yuv420p"};
// The sine lasts one second, as long as the 25 frames at 25 a second.
const ClipSpec kClipWithSound = {"sound.mp4", "25", 25, "-c:v libx264 -pix_fmt yuv420p -c:a aac -ac 1",
                                 "-f lavfi -i sine=frequency=440:sample_rate=22050:d=1"};
// 30 frames a second has no whole number of milliseconds per frame, which the timer interval test
// needs.
const ClipSpec kClip30fps = {"view-30fps.mp4", "30", 20, "-c:v libx264 -pix_fmt yuv420p"};

// The number a top-down picture of the clip pattern shows at 1:1 from its top left; inverted, the
// cells of set bits are dark.
int FrameNumberOfImage(const QImage& image, bool inverted = false) {
    // Smaller pictures, a null one included, give -1, which matches no frame number, so a
    // comparison fails instead of reading outside the image.
    if (image.width() < 64 || image.height() < 64)
        return -1;
    int number = 0;
    for (int cell = 0; cell < 16; ++cell) {
        // Samples the centre of each 16-pixel cell, away from edges blurred by compression. Cells
        // run row by row from bit 0: frame 37 = 32 + 4 + 1 lights cells 0 and 2 of the first row
        // and cell 1 of the second.
        const int green = qGreen(image.pixel((cell % 4) * 16 + 8, (cell / 4) * 16 + 8));
        if ((green > 128) != inverted)
            number |= 1 << cell;
    }
    return number;
}

// An application with one clip open. When making or opening the clip fails, view stays null, and
// the other members use it unchecked, so a test must verify view before anything else.
struct OpenedMovie {
    AppFixture fixture;
    CTarvoView* view = nullptr;
    std::string error;

    explicit OpenedMovie(const ClipSpec& clip) {
        const std::string path = movie_clips::MakeClip(clip, &error);
        if (!path.empty() && fixture.started && fixture.app->OpenDocumentFile(QString::fromStdString(path)))
            view = fixture.ActiveView<CTarvoView>();
    }
    CTarvoDoc& Doc() const { return view->GetTarvoDoc(); }
    MovieGraph& Graph() const { return *Doc().m_pGraph; }
    // A position of -1 stands for a failed query; it is far from any expected position, so
    // comparisons with it fail.
    double Position() const {
        double position = -1.0;
        return Graph().GetPosition(position) ? position : -1.0;
    }
    // Refreshes the command states first, so the answer reflects the view as it is now and not as
    // it was at the last refresh.
    bool Enabled(int id) const {
        fixture.Frame().UpdateCommandUi();
        return fixture.Frame().Actions().Get(id)->isEnabled();
    }
    QString Pane(int id) const {
        fixture.Frame().UpdateCommandUi();
        return fixture.Frame().Pane(id)->text();
    }
    // The client area is one pixel short of the video each way: a 63 x 63 client gives the 64 x 64
    // rectangle of the unscaled clip.
    QRect ClientPlusOne() const {
        const QSize client = view->ClientSize();
        return QRect(0, 0, client.width() + 1, client.height() + 1);
    }
    // Moves to a scroll position as the thumb does.
    void Seek(int frame) const { view->OnHScroll(SB_THUMBPOSITION, frame); }
};

} // namespace

class TarvoViewTest : public QObject {
    Q_OBJECT

private slots:
    // A GIF saved from the movie through the save command, frame by frame on the save timer, is the
    // file tarvo-cli saves for the same settings.
    void saveEqualsCli() {
        OpenedMovie movie({"view-save.mp4", "25", 12, "-c:v libx264 -bf 2 -g 5 -pix_fmt yuv420p"});
        QVERIFY2(movie.view, movie.error.c_str());
        save_test::FakeSaveDialogs dialogs;
        movie.view->Saver().SetDialogs(&dialogs);
        // Has to match the "--frames all" given to the command line tool below, or the two files
        // would hold different frames.
        movie.Doc().m_save.nFrameSelect = SAVE_ALL;
        const std::string fromViewPath = movie.fixture.dir.File("view.gif");
        dialogs.path = QString::fromStdString(fromViewPath);
        dialogs.filterIndex = 1;
        movie.fixture.Frame().SendCommand(ID_SAVE_IMAGES);
        QVERIFY(movie.view->Saver().IsSaving());
        // Ticks the save by hand. The bound of 100 is ample for 12 frames and turns a save that
        // never ends into a failed check instead of a hang.
        for (int i = 0; i < 100 && movie.view->Saver().IsSaving(); ++i)
            movie.view->OnTimer(IDT_SAVE);
        QVERIFY(!movie.view->Saver().IsSaving());
        // Saving moves the view along: the last of 12 frames has index 11.
        QCOMPARE(movie.view->ScrollBar()->value(), 11);

        const std::string fromCliPath = movie.fixture.dir.File("cli.gif");
        QProcess cli;
        cli.start(QStringLiteral(TARVO_CLI_PATH),
                  {QStringLiteral("save"), QString::fromStdString(movie.Doc().GetPathName()),
                   QString::fromStdString(fromCliPath), QStringLiteral("--frames"), QStringLiteral("all")});
        QVERIFY(cli.waitForFinished(30000));
        QCOMPARE(cli.exitCode(), 0);
        // Compares decoded pixels, not file bytes. The frame counts are compared before the loop,
        // because it indexes both lists by the size of the first.
        const auto fromView = testing_support::ReadWithGiflib(fromViewPath);
        const auto fromCli = testing_support::ReadWithGiflib(fromCliPath);
        QVERIFY2(fromView.ok && fromCli.ok, (fromView.error + fromCli.error).c_str());
        QCOMPARE(int(fromView.frames.size()), 12);
        QCOMPARE(fromView.frames.size(), fromCli.frames.size());
        for (size_t i = 0; i < fromView.frames.size(); ++i)
            QCOMPARE(fromView.frames[i].pixels, fromCli.frames[i].pixels);
    }

    // The initial update adopts the video window over the client area plus one pixel, gives one
    // scroll position more than frames and pauses the graph on the first frame, which reaches the
    // window from the graph's thread.
    void initialUpdate() {
        OpenedMovie movie(kClip150);
        QVERIFY2(movie.view != nullptr, movie.error.c_str());
        QCOMPARE(movie.Doc().m_nFrameCount, 150);
        QCOMPARE(movie.view->ScrollBar()->minimum(), 0);
        // Frames are 0 to 149; position 150 is the end of the movie, behind the last frame.
        QCOMPARE(movie.view->ScrollBar()->maximum(), 150);
        QCOMPARE(movie.Graph().GetState(), MovieState::Paused);
        CVideoWindow* video = movie.view->VideoWindow();
        QVERIFY(video->isVisibleTo(movie.view));
        QCOMPARE(video->geometry(), movie.ClientPlusOne());
        QCOMPARE(movie.view->ClientSize(), QSize(63, 63));
        // The frame arrives from another thread, so this check retries while events are processed;
        // a single comparison could run too early.
        QTRY_COMPARE(FrameNumberOfImage(video->CurrentFrame()), 0);
        // The pane counts from 1, the scroll bar from 0.
        QCOMPARE(movie.Pane(ID_PANE_FRAME), QString::fromUtf8("ﾌﾚｰﾑ 1"));
        // The total counts the frames, not the scroll positions.
        QCOMPARE(movie.Pane(ID_PANE_FRAME_TOTAL), QString::fromUtf8("全 150 ﾌﾚｰﾑ"));
    }

    // The rows include both limits: 0 and 150 hold against a further step, and Last goes to the
    // end position 150, not to the last frame 149.
    void stepCommands_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("commandId");
        QTest::addColumn<int>("expected");
        QTest::newRow("next") << 20 << ID_NEXT << 21;
        QTest::newRow("next at the end stays") << 150 << ID_NEXT << 150;
        QTest::newRow("previous") << 20 << ID_PREV << 19;
        QTest::newRow("previous at 0 stays") << 0 << ID_PREV << 0;
        QTest::newRow("first") << 77 << ID_FIRST << 0;
        QTest::newRow("last") << 3 << ID_LAST << 150;
    }

    // Each step moves the graph's position by frame times and the scroll bar with it; pane 101 shows
    // the scroll position + 1 and sets m_nCurFrame.
    void stepCommands() {
        QFETCH(int, start);
        QFETCH(int, commandId);
        QFETCH(int, expected);
        OpenedMovie movie(kClip150);
        QVERIFY2(movie.view != nullptr, movie.error.c_str());
        movie.Seek(start);
        movie.fixture.Frame().SendCommand(commandId);
        QCOMPARE(movie.view->ScrollBar()->value(), expected);
        // Positions are floating-point times, hence a tolerance instead of an exact comparison.
        QVERIFY(std::abs(movie.Position() - movie.Doc().FramePosition(expected)) < 1e-6);
        QCOMPARE(movie.Pane(ID_PANE_FRAME), QString::fromUtf8("ﾌﾚｰﾑ %1").arg(expected + 1));
        // Must follow the Pane call above, since updating the pane is what stores the current
        // frame in the document.
        QCOMPARE(movie.Doc().m_nCurFrame, expected);
        // Position 150 has no frame of its own, so there is no number to expect in the picture.
        if (expected < 150)
            QTRY_COMPARE(FrameNumberOfImage(movie.view->VideoWindow()->CurrentFrame()), expected);
    }

    // A page is ten frames and results are clamped to 0..150: 15 - 10 = 5, 4 - 10 becomes 0, 145 +
    // 10 becomes 150. The thumb value counts only in the two thumb rows; the others pass 0, which
    // must not move the bar there.
    void scrollCodes_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("thumb");
        QTest::addColumn<int>("expected");
        QTest::newRow("line left") << 3 << int(SB_LINELEFT) << 0 << 2;
        QTest::newRow("line left at 0") << 0 << int(SB_LINELEFT) << 0 << 0;
        QTest::newRow("line right") << 3 << int(SB_LINERIGHT) << 0 << 4;
        QTest::newRow("line right at the end") << 150 << int(SB_LINERIGHT) << 0 << 150;
        QTest::newRow("page left") << 15 << int(SB_PAGELEFT) << 0 << 5;
        QTest::newRow("page left, clamped") << 4 << int(SB_PAGELEFT) << 0 << 0;
        QTest::newRow("page right") << 3 << int(SB_PAGERIGHT) << 0 << 13;
        QTest::newRow("page right at 145") << 145 << int(SB_PAGERIGHT) << 0 << 150;
        QTest::newRow("thumb position") << 3 << int(SB_THUMBPOSITION) << 99 << 99;
        QTest::newRow("thumb track") << 3 << int(SB_THUMBTRACK) << 7 << 7;
        QTest::newRow("left") << 40 << int(SB_LEFT) << 0 << 0;
        QTest::newRow("right") << 40 << int(SB_RIGHT) << 0 << 150;
        QTest::newRow("end scroll does nothing") << 40 << int(SB_ENDSCROLL) << 0 << 40;
    }

    void scrollCodes() {
        QFETCH(int, start);
        QFETCH(int, code);
        QFETCH(int, thumb);
        QFETCH(int, expected);
        OpenedMovie movie(kClip150);
        QVERIFY2(movie.view != nullptr, movie.error.c_str());
        movie.Seek(start);
        movie.view->OnHScroll(code, thumb);
        QCOMPARE(movie.view->ScrollBar()->value(), expected);
        QVERIFY(std::abs(movie.Position() - movie.Doc().FramePosition(expected)) < 1e-6);
    }

    // The scroll position is the position in whole frame times, truncated.
    void tickTruncatesPosition() {
        OpenedMovie movie(kClip150);
        QVERIFY2(movie.view != nullptr, movie.error.c_str());
        // Just short of ten frame times holds nine whole ones, so the bar must show 9; rounding to
        // the nearest would give 10.
        QVERIFY(movie.Graph().SetPosition(10 * movie.Doc().m_dFrameTime - 0.001));
        movie.view->OnTimer(IDT_PLAY);
        QCOMPARE(movie.view->ScrollBar()->value(), 9);
    }

    // At the end a running playback starts over with repeat, else it stops, pauses the graph and
    // moves continuous playback on.
    void endOfMovie_data() {
        QTest::addColumn<bool>("repeat");
        QTest::newRow("repeat") << true;
        QTest::newRow("no repeat") << false;
    }

    void endOfMovie() {
        QFETCH(bool, repeat);
        OpenedMovie movie(kClip150);
        QVERIFY2(movie.view != nullptr, movie.error.c_str());
        // The command toggles repeat, and a fresh application starts with it off, so the other row
        // sends nothing.
        if (repeat)
            movie.fixture.Frame().SendCommand(ID_REPEAT);
        // Set by hand to stand for a file opened by continuous playback. Only the run without
        // repeat may move it on to AUTOPLAY_DONE.
        movie.fixture.app->m_counters.m_nAutoPlayState = AUTOPLAY_OPENED;
        movie.fixture.Frame().SendCommand(ID_PLAY);
        QVERIFY(movie.view->Timers().IsRunning(IDT_PLAY));
        QCOMPARE(movie.Graph().GetState(), MovieState::Running);
        QVERIFY(!movie.Enabled(ID_GLASS));
        QVERIFY(movie.Enabled(ID_STOP));
        // Jumps to the end instead of playing for ten seconds; the tick below then finds the movie
        // finished.
        QVERIFY(movie.Graph().SetPosition(movie.Doc().m_dDuration));
        movie.view->OnTimer(IDT_PLAY);
        if (repeat) {
            QVERIFY(movie.view->m_bPlaying);
            QCOMPARE(movie.Graph().GetState(), MovieState::Running);
            QCOMPARE(movie.view->ScrollBar()->value(), 0);
            // The graph is running again and may already have left 0, so the check asks only for
            // the first half of the movie.
            QVERIFY(movie.Position() < movie.Doc().m_dDuration / 2);
            QCOMPARE(movie.fixture.app->m_counters.m_nAutoPlayState, int32_t(AUTOPLAY_OPENED));
        } else {
            QVERIFY(!movie.view->m_bPlaying);
            QVERIFY(!movie.view->Timers().IsRunning(IDT_PLAY));
            QCOMPARE(movie.Graph().GetState(), MovieState::Paused);
            QCOMPARE(movie.view->ScrollBar()->value(), 150);
            QCOMPARE(movie.fixture.app->m_counters.m_nAutoPlayState, int32_t(AUTOPLAY_DONE));
        }
        movie.fixture.app->m_counters.m_nAutoPlayState = AUTOPLAY_OFF;
    }

    // Stepping and the effects only while not playing; First and Last also while playing.
    void enableRules() {
        OpenedMovie movie(kClip150);
        QVERIFY2(movie.view != nullptr, movie.error.c_str());
        // Includes ID_NEXT and ID_PREV although the view stands at position 0: being at a limit
        // does not disable a step, it only has no effect.
        const int idleOn[] = {ID_PLAY,  ID_NEXT,   ID_PREV,   ID_FIRST,     ID_LAST,
                              ID_GLASS, ID_INVERT, ID_REPEAT, ID_FILE_OPEN, ID_ZOOM_50};
        for (int id : idleOn)
            QVERIFY2(movie.Enabled(id), qPrintable(QString::number(id)));
        QVERIFY(!movie.Enabled(ID_STOP));
        // Off because no continuous playback is under way; endAutoPlay covers the case where it is
        // on.
        QVERIFY(!movie.Enabled(ID_END_AUTOPLAY));
        movie.fixture.Frame().SendCommand(ID_PLAY);
        const int playingOn[] = {ID_STOP, ID_FIRST, ID_LAST, ID_REPEAT, ID_FILE_OPEN};
        for (int id : playingOn)
            QVERIFY2(movie.Enabled(id), qPrintable(QString::number(id)));
        // The same commands were enabled while idle, so it is playback that turns them off.
        const int playingOff[] = {ID_PLAY, ID_NEXT, ID_PREV, ID_GLASS, ID_INVERT};
        for (int id : playingOff)
            QVERIFY2(!movie.Enabled(id), qPrintable(QString::number(id)));
        movie.fixture.Frame().SendCommand(ID_STOP);
    }

    // Ending continuous playback makes this file the list's last and jumps to the end, which the next
    // tick of the running playback sees.
    void endAutoPlay() {
        OpenedMovie movie(kClip150);
        QVERIFY2(movie.view != nullptr, movie.error.c_str());
        CTarvoApp& app = *movie.fixture.app;
        // The names are never opened here; only the length of the list matters, as the index must
        // go from 0 to 3 - 1 = 2.
        app.m_autoPlayFiles = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        app.m_nAutoPlayIndex = 0;
        app.m_counters.m_nAutoPlayState = AUTOPLAY_OPENED;
        movie.fixture.Frame().SendCommand(ID_PLAY);
        QVERIFY(movie.Enabled(ID_END_AUTOPLAY));
        movie.fixture.Frame().SendCommand(ID_END_AUTOPLAY);
        QCOMPARE(app.m_nAutoPlayIndex, 2);
        // The command itself only moves the position. Playback ends in the following tick, which
        // also sets AUTOPLAY_DONE.
        QCOMPARE(movie.view->ScrollBar()->value(), 150);
        movie.view->OnTimer(IDT_PLAY);
        QVERIFY(!movie.view->m_bPlaying);
        QCOMPARE(app.m_counters.m_nAutoPlayState, int32_t(AUTOPLAY_DONE));
        app.m_counters.m_nAutoPlayState = AUTOPLAY_OFF;
        app.m_autoPlayFiles.clear();
    }

    // With glass on the video window hides and playback steps the paused graph one frame a tick,
    // every frame in order; after Stop, glass off shows the video window again.
    void glassPlaybackStepsEveryFrame() {
        OpenedMovie movie(kClip150);
        QVERIFY2(movie.view != nullptr, movie.error.c_str());
        // Starting at 140 leaves ten steps to the end, few enough to check one by one.
        movie.Seek(140);
        movie.fixture.Frame().SendCommand(ID_GLASS);
        QVERIFY(!movie.view->VideoWindow()->isVisibleTo(movie.view));
        // Hiding has to reach both the widget and the graph's own window state.
        QVERIFY(!movie.Graph().IsWindowVisible());
        movie.fixture.Frame().SendCommand(ID_PLAY);
        // With an effect on, playback uses the second timer and the graph stays paused, because
        // the ticks set the position themselves. Both timers at once would move the movie twice.
        QVERIFY(movie.view->Timers().IsRunning(IDT_PLAY_MOVIE));
        QVERIFY(!movie.view->Timers().IsRunning(IDT_PLAY));
        QCOMPARE(movie.Graph().GetState(), MovieState::Paused);
        // Arriving at 150 does not stop the timer yet; the tick after it does. Ten steps from 140
        // therefore take eleven ticks.
        for (int frame = 141; frame <= 150; ++frame) {
            movie.view->OnTimer(IDT_PLAY_MOVIE);
            QCOMPARE(movie.view->ScrollBar()->value(), frame);
            QVERIFY(movie.view->Timers().IsRunning(IDT_PLAY_MOVIE));
        }
        movie.view->OnTimer(IDT_PLAY_MOVIE); // at the end: stops
        QVERIFY(!movie.view->m_bPlaying);
        QVERIFY(!movie.view->Timers().IsRunning(IDT_PLAY_MOVIE));
        // Glass can be switched only while not playing, so this must hold before the command below
        // can take effect.
        QVERIFY(movie.Enabled(ID_GLASS));
        movie.fixture.Frame().SendCommand(ID_GLASS);
        QVERIFY(movie.view->VideoWindow()->isVisibleTo(movie.view));
        QCOMPARE(movie.Doc().m_bWindowEnlarged, 0);
        // No step of the sequence may have raised a message to the user.
        QVERIFY(movie.fixture.prompt.messages.empty());
    }

    // Inverted, the view draws the frame at the graph's position itself, at the client size.
    void invertDrawsTheShownFrame() {
        OpenedMovie movie(kClip150);
        QVERIFY2(movie.view != nullptr, movie.error.c_str());
        movie.Seek(37);
        movie.fixture.Frame().SendCommand(ID_INVERT);
        // Read at once, without retrying, because the view has drawn the frame by the time the
        // command returns. Inverted cells swap bright and dark, hence the second argument.
        QCOMPARE(FrameNumberOfImage(movie.view->BackingImage(), true), 37);
        movie.fixture.Frame().SendCommand(ID_NEXT);
        QCOMPARE(FrameNumberOfImage(movie.view->BackingImage(), true), 38);
        // One page back from 38 is 28; the backing image must follow scrolling as well as
        // commands.
        movie.view->OnHScroll(SB_PAGELEFT, 0);
        QCOMPARE(FrameNumberOfImage(movie.view->BackingImage(), true), 28);
    }

    // A hand resize of the child frame places the video window over the new client area.
    void resizeMovesVideoWindow() {
        OpenedMovie movie(kClip150);
        QVERIFY2(movie.view != nullptr, movie.error.c_str());
        QMdiSubWindow* frame = movie.view->ChildFrame();
        // The frame's borders keep their size, so the client area grows by the same amount: 63 +
        // 57 = 120 and 63 + 31 = 94.
        frame->resize(frame->size() + QSize(57, 31));
        QCOMPARE(movie.view->ClientSize(), QSize(120, 94));
        QCOMPARE(movie.view->VideoWindow()->geometry(), movie.ClientPlusOne());
        movie.fixture.Frame().SendCommand(ID_ZOOM_200);
        // Zooming replaces the size set by hand: twice 64 less the one pixel is 127.
        QCOMPARE(movie.view->ClientSize(), QSize(127, 127));
        QCOMPARE(movie.view->VideoWindow()->geometry(), movie.ClientPlusOne());
    }

    // With the capture option the frame is what the view shows on the screen, scaled back from 200 %
    // to the video size as a 24-bit picture.
    void captureAtTwiceTheSize() {
        OpenedMovie movie(kClip150);
        QVERIFY2(movie.view != nullptr, movie.error.c_str());
        movie.fixture.app->m_bUseCapture = 1;
        movie.Seek(45);
        movie.fixture.Frame().SendCommand(ID_ZOOM_200);
        QCOMPARE(movie.view->ClientSize(), QSize(127, 127));
        // Capture takes what is on the screen, so frame 45 has to have arrived before the grab.
        // The number is still readable with 16-pixel cells because CurrentFrame keeps the video
        // size whatever the zoom.
        QTRY_COMPARE(FrameNumberOfImage(movie.view->VideoWindow()->CurrentFrame()), 45);
        const QPoint origin = movie.view->mapToGlobal(QPoint(0, 0));
        const QSize client = movie.view->ClientSize();
        // In screen coordinates, with right and bottom naming the last pixel inside the client
        // area: 127 pixels from x = 0 end at 126.
        const ScreenRect rect{origin.x(), origin.y(), origin.x() + client.width() - 1,
                              origin.y() + client.height() - 1};
        QVERIFY(movie.Doc().GrabFrame(rect));
        LockedFrame frame(movie.Doc().m_image);
        QVERIFY(bool(frame));
        const BitmapInfoHeader& header = frame.Info()->bmiHeader;
        QCOMPARE(header.biBitCount, uint16_t(24));
        QCOMPARE(header.biWidth, 64);
        QCOMPARE(header.biHeight, 64);
        const QImage picture = ImageFromDib(frame.Source());
        // The number survives only if the picture was scaled back to 64 x 64; at double size the
        // samples would fall into the wrong cells.
        QCOMPARE(FrameNumberOfImage(picture), 45);
        movie.fixture.app->m_bUseCapture = 0;
        // Without the option the same call gives 32 bits a pixel instead of 24, which shows that
        // the setting is looked up at each grab.
        QVERIFY(movie.Doc().GrabFrame(rect));
        QCOMPARE(frame.Info()->bmiHeader.biBitCount, uint16_t(32));
    }

    // The device reads what the movie wrote, then silence; a full queue drops its oldest samples.
    void sampleQueue() {
        CSampleQueue queue;
        // Six bytes hold less than the two pushes of four, so the second push has to drop the two
        // oldest, "ab".
        queue.SetLimit(6);
        QVERIFY(queue.open(QIODevice::ReadOnly));
        queue.Push("abcd", 4);
        queue.Push("efgh", 4);
        QCOMPARE(queue.Queued(), 6);
        // Pushed counts everything handed in, dropped bytes included: 4 + 4 = 8, while 6 remain
        // queued.
        QCOMPARE(queue.Pushed(), 8);
        char read[8];
        // Asks for more than is queued and still gets the full length, the last two bytes filled
        // with zeros.
        QCOMPARE(queue.read(read, 8), 8);
        // The length is given explicitly because the expected data contains zero bytes, which
        // would otherwise end the string.
        QCOMPARE(QByteArray(read, 8), QByteArray("cdefgh\0\0", 8));
        queue.Push("xy", 2);
        // Drops "xy" before it is read, so the next read yields only silence.
        queue.Clear();
        QCOMPARE(queue.read(read, 2), 2);
        QCOMPARE(QByteArray(read, 2), QByteArray("\0\0", 2));
    }

    // A movie with a sound track plays and stops whether or not there is a device; with one, the
    // sound is queued while running and dropped at the pause.
    void soundFollowsPlayback() {
        OpenedMovie movie(kClipWithSound);
        QVERIFY2(movie.view != nullptr, movie.error.c_str());
        CQtAudioOutput* audio = movie.view->AudioOutput();
        QVERIFY(audio != nullptr);
        // Opening the movie may already have delivered frames, so the count is taken as a
        // baseline. Needing more than three new ones keeps a single late frame from passing as
        // playback.
        const uint64_t before = movie.view->VideoWindow()->FramesReceived();
        movie.fixture.Frame().SendCommand(ID_PLAY);
        QTRY_VERIFY(movie.view->VideoWindow()->FramesReceived() > before + 3);
        // Machines without a sound device run this test too; nothing may be queued there, as no
        // one would read it.
        if (audio->HasDevice())
            QTRY_VERIFY(audio->Queue().Pushed() > 0);
        else
            QCOMPARE(audio->Queue().Pushed(), 0);
        movie.fixture.Frame().SendCommand(ID_STOP);
        QCOMPARE(movie.Graph().GetState(), MovieState::Paused);
        // Retried because the queue may empty only after the stop command has returned. Pushed
        // would not do here, as it counts what was handed in and not what is left.
        QTRY_COMPARE(audio->Queue().Queued(), 0);
        QVERIFY(movie.fixture.prompt.messages.empty());
    }

    // Both timers run at the frame time in whole milliseconds.
    void thirtyFramesASecondPlaysOn33ms() {
        OpenedMovie movie(kClip30fps);
        QVERIFY2(movie.view != nullptr, movie.error.c_str());
        movie.view->StartPlayback();
        // 1000 / 30 is 33.3, cut to 33.
        QCOMPARE(movie.view->Timers().Interval(IDT_PLAY), 33);
        // Playback must end before the next command, since Invert is disabled while playing. With
        // Invert on, the second start uses the other timer.
        movie.view->StopPlayback();
        QCOMPARE(movie.Graph().GetState(), MovieState::Paused);
        movie.fixture.Frame().SendCommand(ID_INVERT);
        movie.view->StartPlayback();
        QCOMPARE(movie.view->Timers().Interval(IDT_PLAY_MOVIE), 33);
        movie.view->StopPlayback();
    }
};

// Takes the place of a main function for this class, so a common test program can call it; the
// return value is 0 when no test failed.
int RunTarvoViewTests(int argc, char** argv) {
    TarvoViewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "TarvoViewTest.moc"
