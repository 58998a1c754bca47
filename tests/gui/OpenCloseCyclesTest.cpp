#include "GuiFixtures.h"
#include "GuiTests.h"
#include "movie_clips.h"

#include "output/BmpOutput.h"
#include "platform/raster/DibTypes.h"
#include "qt/CommandIds.h"
#include "qt/VideoWindow.h"
#include "views/FrameView.h"
#include "views/TarvoView.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <malloc.h>
#include <string>
#include <vector>

using namespace gui_test;

namespace {

// Each row opens and closes its document kCycles times; the sizes after the warm-up are compared
// with the sizes at the end. Without a leak the heap in use grows by a few KiB in all; the resident
// size stays flat to the page for the pictures, and for the movie within a few hundred KiB, up to
// 3 MiB when every other test has run before and the heap is fragmented. The bounds are about 1.4 KiB
// and 45 KiB a cycle. A window icon made for each window grew the heap in use by about 5 KiB a cycle
// in every row, and it fragmented the heap between the movie's large buffers so that the movie's
// resident size grew by 69 MiB.
constexpr int kCycles = 200;
constexpr int kWarmUpCycles = 20;
constexpr int kFloorSamples = 10;
constexpr long kHeapBoundKiB = 256;
constexpr long kResidentBoundKiB = 8192;

// The bytes the allocator has handed out and not had back, in KiB.
long HeapInUseKiB() {
    const struct mallinfo2 info = mallinfo2();
    return long((info.uordblks + info.hblkhd) / 1024);
}

// An 8-bit picture of one colour; a script reads every picture with the first one's colour table.
bool WriteScriptPicture(const std::string& path, uint8_t index) {
    BitmapInfo256 info;
    info.bmiHeader.biWidth = 48;
    info.bmiHeader.biHeight = 32;
    info.bmiHeader.biBitCount = 8;
    if (!ComputeSizeImage(info.bmiHeader))
        return false;
    info.bmiColors[0] = RgbQuad{10, 40, 200, 0};
    info.bmiColors[1] = RgbQuad{220, 90, 10, 0};
    const std::vector<uint8_t> bits(info.bmiHeader.biSizeImage, index);
    return WritePictureAsBmp(path, info, bits.data()).IsOk();
}

// A clip with a sound track, so that every open also makes and ends the view's audio output.
const movie_clips::ClipSpec kCycleClip = {"cycles.mp4", "25", 25,
                                          "-c:v libx264 -pix_fmt yuv420p -c:a aac -ac 1",
                                          "-f lavfi -i sine=frequency=440:sample_rate=22050:d=1"};

} // namespace

class OpenCloseCyclesTest : public QObject {
    Q_OBJECT

private slots:
    void cyclesLeaveNothingBehind_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("movie") << "movie";
        QTest::newRow("gif") << "gif";
        QTest::newRow("bmp") << "bmp";
        QTest::newRow("script") << "script";
    }

    // Open, play, close the window as its close button does: every cycle ends with no
    // document counted, no child window or view alive, and the resident size stays where the
    // warm-up left it.
    void cyclesLeaveNothingBehind() {
        QFETCH(QString, kind);
        // Opening a script changes the current folder.
        struct RestoreDirectory {
            const QString path = QDir::currentPath();
            ~RestoreDirectory() { QDir::setCurrent(path); }
        } restoreDirectory;
        AppFixture fixture;
        QVERIFY(fixture.started);
        QString path;
        if (kind == "movie") {
            std::string error;
            path = QString::fromStdString(movie_clips::MakeClip(kCycleClip, &error));
            QVERIFY2(!path.isEmpty(), error.c_str());
        } else if (kind == "gif") {
            path = fixture.Write(MakeCountingGif(120, 90, 8), "cycles.gif");
        } else if (kind == "bmp") {
            path = fixture.Write(MakePatternBmp(200, 150), "cycles.bmp");
        } else {
            QVERIFY(WriteScriptPicture(fixture.dir.File("a.bmp"), 0));
            QVERIFY(WriteScriptPicture(fixture.dir.File("b.bmp"), 1));
            const std::string script = "10 START a.bmp 20\r\n20 SHOW b.bmp 20\r\n30 GOTO 20\r\n";
            path = fixture.Write(std::vector<uint8_t>(script.begin(), script.end()), "cycles.txt");
        }

        QElapsedTimer clock;
        clock.start();
        std::vector<long> resident; // after each cycle
        std::vector<long> heap;
        for (int cycle = 1; cycle <= kCycles; ++cycle) {
            QVERIFY(fixture.app->OpenDocumentFile(path) != nullptr);
            QCOMPARE(fixture.app->m_counters.m_nOpenDocs, 1);
            CChildFrame* active = fixture.Active();
            QVERIFY(active != nullptr);
            const QPointer<CChildFrame> frame = active;
            const QPointer<CFrameView> view = active->GetView();
            QPointer<CVideoWindow> video;
            if (auto* movie = qobject_cast<CTarvoView*>(active->GetView()))
                video = movie->VideoWindow();
            // A picture has no playback; the others play, and one tick shows their next frame.
            fixture.Frame().SendCommand(ID_PLAY);
            QCOMPARE(active->GetView()->Timers().IsRunning(IDT_PLAY), kind != "bmp");
            if (kind != "bmp")
                active->GetView()->OnTimer(IDT_PLAY);
            QTest::qWait(5);

            active->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCOMPARE(fixture.app->m_counters.m_nOpenDocs, 0);
            QVERIFY(frame.isNull());
            QVERIFY(view.isNull());
            QVERIFY(video.isNull());
            QVERIFY(fixture.app->ChildFrames().isEmpty());
            QVERIFY(fixture.Frame().MdiArea()->subWindowList().isEmpty());
            QCOMPARE(fixture.Frame().CurrentMenuId(), 128);
            resident.push_back(ResidentKiB());
            heap.push_back(HeapInUseKiB());
            QVERIFY(resident.back() > 0);
        }

        // The movie's buffers come and go with the allocator's state, so that one resident sample can
        // be a few MiB above another; the lowest of ten is the floor that a leak raises.
        const auto growth = [](const std::vector<long>& samples) {
            const auto floor = [&samples](int lastCycle) {
                return *std::min_element(samples.begin() + (lastCycle - kFloorSamples),
                                         samples.begin() + lastCycle);
            };
            return floor(kCycles) - floor(kWarmUpCycles);
        };
        qInfo("%s: %d cycles in %lld ms; after the first %d, heap in use %+ld KiB, resident %+ld KiB "
              "(%ld KiB at the end)",
              qPrintable(kind), kCycles, static_cast<long long>(clock.elapsed()), kWarmUpCycles, growth(heap),
              growth(resident), resident.back());
        QVERIFY2(growth(heap) < kHeapBoundKiB,
                 qPrintable(QStringLiteral("heap in use grew by %1 KiB").arg(growth(heap))));
        QVERIFY2(growth(resident) < kResidentBoundKiB,
                 qPrintable(QStringLiteral("resident size grew by %1 KiB").arg(growth(resident))));
    }

    // Every child window shows the same icon: one made for each window would add its scaled
    // copy to the pixmap cache, which grows with every window opened.
    void childWindowsShareOneIcon() {
        AppFixture fixture;
        QVERIFY(fixture.app->OpenDocumentFile(fixture.Write(MakeCountingGif(30, 20, 2), "a.gif")));
        QVERIFY(fixture.app->OpenDocumentFile(fixture.Write(MakeBmp(30, 20), "b.bmp")));
        const QList<CChildFrame*> frames = fixture.app->ChildFrames();
        QCOMPARE(frames.size(), 2);
        QVERIFY(!frames[0]->windowIcon().isNull());
        QCOMPARE(frames[0]->windowIcon().cacheKey(), frames[1]->windowIcon().cacheKey());
    }
};

int RunOpenCloseCyclesTests(int argc, char** argv) {
    OpenCloseCyclesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "OpenCloseCyclesTest.moc"
