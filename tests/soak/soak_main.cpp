// The soak: the program plays a GIF and a movie (with sound), both with repeat on, for the given
// minutes, and prints its resident size every minute and at the end with the peak. The exit status is
// 1 when the resident size at the end is more than the bound above the size after the first minute,
// or when either document stopped playing in a minute; 2 for a usage error. scripts/soak runs it
// under xvfb-run; it is not one of the tests.

#include "GuiFixtures.h"
#include "movie_clips.h"

#include "qt/CommandIds.h"
#include "qt/VideoWindow.h"
#include "views/GifView.h"
#include "views/TarvoView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace gui_test;

namespace {

// Growth allowed from the first minute to the end. Playing, the resident size stays within a few
// hundred KiB; a leak of 1 KiB a movie frame would add 13 MiB in nine minutes.
constexpr long kGrowthBoundKiB = 8 * 1024;

// 4 s at 25 frames per second, 320 x 240, with a stereo sound track: the movie starts again every 4 s.
const movie_clips::ClipSpec kSoakClip = {
    "soak-320x240.mp4", "25", 100,
    "-vf scale=320:240:flags=neighbor -c:v libx264 -pix_fmt yuv420p -c:a aac -ac 2 -shortest",
    "-f lavfi -i sine=frequency=440:sample_rate=44100:d=4"};

double MiB(long kib) {
    return double(kib) / 1024.0;
}

// Opens path, turns repeat on and starts playback in its window; the view, or nullptr.
template <typename View>
View* OpenAndPlay(AppFixture& fixture, const QString& path) {
    if (!fixture.app->OpenDocumentFile(path))
        return nullptr;
    View* view = fixture.ActiveView<View>();
    if (!view)
        return nullptr;
    fixture.Frame().SendCommand(ID_REPEAT);
    fixture.Frame().SendCommand(ID_PLAY);
    return view->m_bRepeat && view->m_bPlaying ? view : nullptr;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const int minutes = argc > 1 ? std::atoi(argv[1]) : 10;
    if (argc > 2 || minutes < 1) {
        std::fprintf(stderr, "usage: tarvo_soak [MINUTES]   (a whole number of minutes, 1 or more)\n");
        return 2;
    }
    ClearSettings();
    std::string error;
    const std::string clip = movie_clips::MakeClip(kSoakClip, &error);
    if (clip.empty()) {
        std::fprintf(stderr, "soak: the movie could not be made: %s\n", error.c_str());
        return 1;
    }
    AppFixture fixture;
    if (!fixture.started) {
        std::fprintf(stderr, "soak: the program did not start\n");
        return 1;
    }
    fixture.Frame().resize(1000, 700);
    CGifView* gif =
        OpenAndPlay<CGifView>(fixture, fixture.Write(MakeCountingGif(160, 120, 12, 5), "soak.gif"));
    CTarvoView* movie = OpenAndPlay<CTarvoView>(fixture, QString::fromStdString(clip));
    if (!gif || !movie) {
        std::fprintf(stderr, "soak: the %s did not open and play\n", gif ? "movie" : "GIF");
        return 1;
    }

    // Frames shown: every step of the scroll bars; the movie starts again where its bar returns to 0.
    long gifSteps = 0;
    long movieLoops = 0;
    QObject::connect(gif->ScrollBar(), &QScrollBar::valueChanged, [&gifSteps] { ++gifSteps; });
    int lastMoviePosition = 0;
    QObject::connect(movie->ScrollBar(), &QScrollBar::valueChanged, [&](int value) {
        if (value < lastMoviePosition)
            ++movieLoops;
        lastMoviePosition = value;
    });

    std::printf("soak: %d min, a GIF of 12 frames at 50 ms and a movie of 4 s (320 x 240, 25 fps, sound), "
                "both repeating; resident %.1f MiB at the start\n",
                minutes, MiB(ResidentKiB()));
    std::fflush(stdout);
    long peak = 0;
    long afterFirstMinute = -1;
    long last = -1;
    long gifStepsBefore = 0;
    uint64_t movieFramesBefore = movie->VideoWindow()->FramesReceived();
    bool stalled = false;
    QElapsedTimer clock;
    clock.start();
    int minute = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        last = ResidentKiB();
        peak = std::max(peak, last);
        if (clock.elapsed() < qint64(minute + 1) * 60000)
            return;
        ++minute;
        const uint64_t movieFrames = movie->VideoWindow()->FramesReceived();
        const bool playing = gifSteps > gifStepsBefore && movieFrames > movieFramesBefore;
        stalled = stalled || !playing;
        std::printf("soak: %2d min: resident %.1f MiB, peak %.1f MiB; GIF frames %ld, movie frames %llu "
                    "(painted %llu), movie loops %ld%s\n",
                    minute, MiB(last), MiB(peak), gifSteps, static_cast<unsigned long long>(movieFrames),
                    static_cast<unsigned long long>(movie->VideoWindow()->FramesPainted()), movieLoops,
                    playing ? "" : "  <- playback stopped");
        std::fflush(stdout);
        gifStepsBefore = gifSteps;
        movieFramesBefore = movieFrames;
        if (minute == 1)
            afterFirstMinute = last;
        if (minute == minutes)
            application.quit();
    });
    sampler.start(1000);
    application.exec();

    const long growth = last - afterFirstMinute;
    const bool grew = growth > kGrowthBoundKiB;
    std::printf("soak: end: resident %.1f MiB, %+.1f MiB since the first minute (bound %.0f MiB), peak "
                "%.1f MiB%s%s\n",
                MiB(last), MiB(growth), MiB(kGrowthBoundKiB), MiB(peak), grew ? ": GREW" : "",
                stalled ? ": PLAYBACK STOPPED" : "");
    return grew || stalled ? 1 : 0;
}
