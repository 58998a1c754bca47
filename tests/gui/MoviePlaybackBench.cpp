// Playback of the movie view: a 25 fps clip of 4 s at 640 x 480 played to its end. Prints the frames
// the video window received and painted, the time to the end against the clip's length, and the
// process's CPU time per second of playback. A benchmark, not a test: run
// tarvo_gui_movie_bench on an idle machine (offscreen or under xvfb-run).

#include "GuiFixtures.h"
#include "movie_clips.h"

#include "documents/TarvoDoc.h"
#include "qt/CommandIds.h"
#include "qt/VideoWindow.h"
#include "views/TarvoView.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <sys/resource.h>

using namespace gui_test;

namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void Measure(int run) {
    std::string error;
    const std::string clip = movie_clips::MakeClip(
        {"bench-640x480.mp4", "25", 100, "-vf scale=640:480:flags=neighbor -c:v libx264 -pix_fmt yuv420p"},
        &error);
    if (clip.empty()) {
        std::fprintf(stderr, "the clip could not be made: %s\n", error.c_str());
        return;
    }
    AppFixture fixture;
    if (!fixture.app->OpenDocumentFile(QString::fromStdString(clip)))
        return;
    CTarvoView* view = fixture.ActiveView<CTarvoView>();
    CVideoWindow* video = view->VideoWindow();
    // Settle on the first frame before the clock starts.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const uint64_t received = video->FramesReceived();
    const uint64_t painted = video->FramesPainted();
    const double cpuBefore = CpuSeconds();
    QElapsedTimer clock;
    clock.start();
    fixture.Frame().SendCommand(ID_PLAY);
    while (view->m_bPlaying)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double took = double(clock.nsecsElapsed()) / 1e9;
    const double cpu = CpuSeconds() - cpuBefore;
    std::printf(
        "run %d: %d frames, %.2f s of movie, video %dx%d shown at %dx%d: received %llu, painted %llu, "
        "end after %.3f s (%+.1f %%), CPU %.2f s = %.0f %% of one core\n",
        run, view->GetTarvoDoc().m_nFrameCount, view->GetTarvoDoc().m_dDuration, 640, 480, video->width(),
        video->height(), static_cast<unsigned long long>(video->FramesReceived() - received),
        static_cast<unsigned long long>(video->FramesPainted() - painted), took,
        (took - view->GetTarvoDoc().m_dDuration) / view->GetTarvoDoc().m_dDuration * 100, cpu,
        cpu / took * 100);
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ClearSettings();
    for (int run = 1; run <= 3; ++run)
        Measure(run);
    return 0;
}
