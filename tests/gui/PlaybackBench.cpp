// Playback timing of the GIF view: how long the real timer-driven playback takes to reach the last
// frame, against frames x interval, how many frames came late, and the processor time of the whole
// process. A benchmark, not a test: run tarvo_gui_playback_bench on an idle machine
// (QT_QPA_PLATFORM=offscreen, or under an X server).
//   tarvo_gui_playback_bench                          the whole set
//   tarvo_gui_playback_bench W H FRAMES DELAY_CS ZOOM [RUNS]
//       one case, RUNS times (default 5), then a line "median: CPU % late frames" of the runs

#include "GuiFixtures.h"
#include "documents/GifDoc.h"
#include "qt/CommandIds.h"
#include "views/GifView.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

using namespace gui_test;

namespace {

// Processor time of the whole process, every thread, in milliseconds.
double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct PlayResult {
    double cpuPercent = 0;
    int lateFrames = 0;
};

// A frame is late when it becomes the current one half an interval or more after the one before it
// plus an interval: a stall the eye sees, whether or not the timer catches up afterwards.
PlayResult Measure(int width, int height, int frames, unsigned delayCs, int zoomId, int runs,
                   std::vector<PlayResult>* results = nullptr) {
    PlayResult last;
    // Solid frames, but coded a code a pixel: the most work a frame gives the decoder.
    std::vector<GifFrame> list;
    for (int i = 0; i < frames; ++i)
        list.push_back({0, 0, width, height, 0x04, uint8_t(i % 200 + 1)});
    const std::vector<uint8_t> gif = MakeGif(width, height, list, delayCs);
    for (int run = 0; run < runs; ++run) {
        AppFixture fixture;
        if (!fixture.app->OpenDocumentFile(fixture.Write(gif, "bench.gif")))
            return last;
        CGifView* view = fixture.ActiveView<CGifView>();
        fixture.Frame().SendCommand(zoomId);
        QCoreApplication::processEvents();
        const double interval = delayCs * 10.0;
        QElapsedTimer clock;
        clock.start();
        const double cpuAtStart = CpuMs();
        double lastFrameAt = -1;
        double previousAt = 0;
        double worstGap = 0;
        int late = 0;
        int seen = view->GetGifDoc().m_nCurFrame;
        fixture.Frame().SendCommand(ID_PLAY);
        while (view->m_bPlaying) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            const int current = view->GetGifDoc().m_nCurFrame;
            if (current == seen)
                continue;
            seen = current;
            const double at = double(clock.nsecsElapsed()) / 1e6;
            const double gap = at - previousAt;
            previousAt = at;
            worstGap = std::max(worstGap, gap);
            if (gap >= 1.5 * interval)
                ++late;
            if (current == frames - 1 && lastFrameAt < 0)
                lastFrameAt = at;
        }
        const double ideal = (frames - 1) * interval;
        const double took = lastFrameAt;
        const QRect shown = view->Client()->visibleRegion().boundingRect();
        last.cpuPercent = (CpuMs() - cpuAtStart) / took * 100;
        last.lateFrames = late;
        if (results)
            results->push_back(last);
        std::printf(
            "%4dx%-4d %3d frames at %3u ms, drawn %dx%d, shown %dx%d: last frame after %8.1f ms, ideal "
            "%6.0f ms (%+.1f %%), %d late (longest gap %.1f ms), %.0f %% of one core\n",
            width, height, frames, delayCs * 10, view->DrawSize().width(), view->DrawSize().height(),
            shown.width(), shown.height(), took, ideal, (took - ideal) / ideal * 100, late, worstGap,
            last.cpuPercent);
        std::fflush(stdout);
    }
    return last;
}

// What one step of a large frame costs, without the timer: the frame's decoding, its drawing into
// the view and the painting of the window, each alone.
void MeasureStep(int width, int height, int zoomId) {
    AppFixture fixture;
    if (!fixture.app->OpenDocumentFile(fixture.Write(MakeCountingGif(width, height, 10, 4), "step.gif")))
        return;
    CGifView* view = fixture.ActiveView<CGifView>();
    fixture.Frame().SendCommand(zoomId);
    QCoreApplication::processEvents();
    CGifDoc& document = view->GetGifDoc();
    constexpr int kSteps = 40;
    double decodeMs = 0;
    double drawMs = 0;
    double paintMs = 0;
    QElapsedTimer clock;
    for (int i = 0; i < kSteps; ++i) {
        document.m_nCurFrame = i % 10;
        clock.start();
        (void)document.LoadFrame();
        decodeMs += double(clock.nsecsElapsed()) / 1e6;
        clock.start();
        view->DrawFrame();
        drawMs += double(clock.nsecsElapsed()) / 1e6;
        clock.start();
        QCoreApplication::processEvents(); // the update the drawing asked for
        paintMs += double(clock.nsecsElapsed()) / 1e6;
    }
    std::printf("%4dx%-4d drawn %dx%d: per step %.2f ms decoding, %.2f ms drawing, %.2f ms painting\n", width,
                height, view->DrawSize().width(), view->DrawSize().height(), decodeMs / kSteps,
                drawMs / kSteps, paintMs / kSteps);
}

int ZoomId(int percent) {
    switch (percent) {
    case 50:
        return ID_ZOOM_50;
    case 75:
        return ID_ZOOM_75;
    case 150:
        return ID_ZOOM_150;
    case 200:
        return ID_ZOOM_200;
    default:
        return ID_ZOOM_100;
    }
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ClearSettings();
    if (argc >= 6) {
        const int runs = argc >= 7 ? std::max(1, std::atoi(argv[6])) : 5;
        std::vector<PlayResult> results;
        Measure(std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]), unsigned(std::atoi(argv[4])),
                ZoomId(std::atoi(argv[5])), runs, &results);
        std::vector<double> cpu;
        std::vector<double> late;
        for (const PlayResult& result : results) {
            cpu.push_back(result.cpuPercent);
            late.push_back(result.lateFrames);
        }
        std::printf("median: %.1f %.1f\n", Median(cpu), Median(late));
        return results.size() == size_t(runs) ? 0 : 1;
    }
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
