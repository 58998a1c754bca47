// Playback timing of the GIF view: how long the real timer-driven playback takes to reach the last
// frame, against frames x interval. A benchmark, not a test: run tarvo_gui_playback_bench on an idle
// machine (QT_QPA_PLATFORM=offscreen).

#include "GuiFixtures.h"
#include "documents/GifDoc.h"
#include "qt/CommandIds.h"
#include "views/GifView.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <ctime>

using namespace gui_test;

namespace {

// Processor time of the whole process, every thread, in milliseconds.
double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void Measure(int width, int height, int frames, unsigned delayCs, int zoomId, int runs) {
    for (int run = 0; run < runs; ++run) {
        AppFixture fixture;
        std::vector<GifFrame> list;
        for (int i = 0; i < frames; ++i)
            list.push_back({0, 0, width, height, 0x04, uint8_t(i % 200 + 1)});
        if (!fixture.app->OpenDocumentFile(fixture.Write(MakeGif(width, height, list, delayCs), "bench.gif")))
            return;
        CGifView* view = fixture.ActiveView<CGifView>();
        fixture.Frame().SendCommand(zoomId);
        QElapsedTimer clock;
        clock.start();
        const double cpuAtStart = CpuMs();
        qint64 lastFrameAt = -1;
        fixture.Frame().SendCommand(ID_PLAY);
        while (view->m_bPlaying) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (lastFrameAt < 0 && view->GetGifDoc().m_nCurFrame == frames - 1)
                lastFrameAt = clock.nsecsElapsed();
        }
        const double ideal = (frames - 1) * delayCs * 10.0;
        const double took = double(lastFrameAt) / 1e6;
        const QRect shown = view->Client()->visibleRegion().boundingRect();
        std::printf(
            "%4dx%-4d %3d frames at %3u ms, drawn %dx%d, shown %dx%d: last frame after %8.1f ms, ideal "
            "%6.0f ms (%+.1f %%), %.0f %% of one core\n",
            width, height, frames, delayCs * 10, view->DrawSize().width(), view->DrawSize().height(),
            shown.width(), shown.height(), took, ideal, (took - ideal) / ideal * 100,
            (CpuMs() - cpuAtStart) / took * 100);
    }
}

// What one step (decode and draw) of a large frame costs, without the timer.
void MeasureStep(int width, int height, int zoomId) {
    AppFixture fixture;
    std::vector<GifFrame> list;
    for (int i = 0; i < 10; ++i)
        list.push_back({0, 0, width, height, 0x04, uint8_t(i + 1)});
    if (!fixture.app->OpenDocumentFile(fixture.Write(MakeGif(width, height, list, 4), "step.gif")))
        return;
    CGifView* view = fixture.ActiveView<CGifView>();
    fixture.Frame().SendCommand(zoomId);
    QElapsedTimer clock;
    clock.start();
    constexpr int kSteps = 40;
    for (int i = 0; i < kSteps; ++i)
        view->StepTo(i % 10);
    const double perStep = double(clock.nsecsElapsed()) / 1e6 / kSteps;
    std::printf("%4dx%-4d drawn %dx%d: %.2f ms per step (decode and draw)\n", width, height,
                view->DrawSize().width(), view->DrawSize().height(), perStep);
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ClearSettings();
    MeasureStep(1280, 720, ID_ZOOM_100);
    MeasureStep(1280, 720, ID_ZOOM_200);
    Measure(20, 20, 101, 2, ID_ZOOM_100, 3);
    Measure(1280, 720, 30, 4, ID_ZOOM_200, 2);
    Measure(1280, 720, 30, 10, ID_ZOOM_200, 2);
    // The window at 200 % reaches past the workspace: what shows is drawn.
    Measure(1280, 720, 250, 2, ID_ZOOM_200, 2);
    Measure(1280, 720, 250, 2, ID_ZOOM_100, 1);
    return 0;
}
