// The movie graph and the movie document under load. Run by bench/movie/run, which sets the
// results beside the ffmpeg command's on the same files.
//
//   tarvo_bench_movie step CLIP            every frame by one-frame steps, the image read after each
//   tarvo_bench_movie jump CLIP COUNT      jumps to random frames, the image read after each, and
//                                          decoding 250 frames on from a key frame for comparison
//   tarvo_bench_movie memory CLIP          every frame stepped, resident memory sampled on the way
//   tarvo_bench_movie overlap CLIP MS      every frame by one-frame steps, MS milliseconds of work on
//                                          this thread after each image read (as a save maps and
//                                          encodes it): how long the reads still wait for the graph

#include "platform/movieload/MovieGraph.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "VmRSS:") == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

bool OpenPaused(MovieGraph& graph, const std::string& clip, double& frameTime, double& duration) {
    if (!graph.RenderFile(clip) || !graph.GetFrameTime(frameTime) || !graph.GetDuration(duration) ||
        !graph.Pause()) {
        std::fprintf(stderr, "%s: cannot open\n", clip.c_str());
        return false;
    }
    return true;
}

int Step(const std::string& clip) {
    MovieGraph graph;
    double frameTime = 0, duration = 0;
    if (!OpenPaused(graph, clip, frameTime, duration))
        return 1;
    std::vector<uint8_t> image(graph.CurrentImageBytes());
    const int frames = int(duration / frameTime + 1e-6);
    const auto start = Clock::now();
    double position = 0;
    for (int n = 0; n < frames; ++n) {
        if (!graph.SetPosition(position) || !graph.GetCurrentImage(image.size(), image.data())) {
            std::fprintf(stderr, "frame %d cannot be read\n", n);
            return 1;
        }
        position += frameTime;
    }
    const double seconds = Since(start);
    std::printf("step: %d frames in %.3f s, %.0f frames/s, %.3f ms a frame, %llu seeks\n", frames, seconds,
                frames / seconds, seconds * 1000 / frames,
                static_cast<unsigned long long>(graph.SeekCount()));
    return 0;
}

int Jump(const std::string& clip, int count) {
    MovieGraph graph;
    double frameTime = 0, duration = 0;
    if (!OpenPaused(graph, clip, frameTime, duration))
        return 1;
    std::vector<uint8_t> image(graph.CurrentImageBytes());
    const int frames = int(duration / frameTime + 1e-6);
    auto show = [&](int frame) {
        return graph.SetPosition(frame * frameTime) && graph.GetCurrentImage(image.size(), image.data());
    };

    // Decoding 250 frames: from a key frame to the 249th frame after it, the image read at the end.
    std::vector<double> decode250;
    for (int key = 250; key + 250 <= frames; key += 250) {
        if (!show(key))
            return 1;
        const auto start = Clock::now();
        if (!show(key + 249))
            return 1;
        decode250.push_back(Since(start));
    }

    std::mt19937 random(2024);
    std::uniform_int_distribution<int> pick(0, frames - 1);
    std::vector<double> jumps;
    int previous = 0;
    for (int i = 0; i < count; ++i) {
        int frame = pick(random);
        // A jump goes elsewhere: never a step forward within the same stretch of frames.
        while (std::abs(frame - previous) < 250)
            frame = pick(random);
        const auto start = Clock::now();
        if (!show(frame))
            return 1;
        jumps.push_back(Since(start));
        previous = frame;
    }
    auto mean = [](const std::vector<double>& v) {
        double sum = 0;
        for (double x : v)
            sum += x;
        return v.empty() ? 0.0 : sum / double(v.size());
    };
    std::sort(jumps.begin(), jumps.end());
    const double decodeMean = mean(decode250);
    std::printf("decode 250 frames: %.2f ms (mean of %zu)\n", decodeMean * 1000, decode250.size());
    std::printf("jump: mean %.2f ms, median %.2f ms, max %.2f ms over %d jumps\n", mean(jumps) * 1000,
                jumps[jumps.size() / 2] * 1000, jumps.back() * 1000, count);
    std::printf("jump / decode 250: mean %.2f, max %.2f\n", mean(jumps) / decodeMean,
                jumps.back() / decodeMean);
    return 0;
}

int Overlap(const std::string& clip, double workMs) {
    MovieGraph graph;
    double frameTime = 0, duration = 0;
    if (!OpenPaused(graph, clip, frameTime, duration))
        return 1;
    std::vector<uint8_t> image(graph.CurrentImageBytes());
    const int frames = int(duration / frameTime + 1e-6);
    const auto start = Clock::now();
    double waited = 0;
    double position = 0;
    for (int n = 0; n < frames; ++n) {
        const auto read = Clock::now();
        if (!graph.SetPosition(position) || !graph.GetCurrentImage(image.size(), image.data())) {
            std::fprintf(stderr, "frame %d cannot be read\n", n);
            return 1;
        }
        waited += Since(read);
        position += frameTime;
        // Work that touches the picture, so that it cannot be left out.
        const auto work = Clock::now();
        uint32_t sum = 0;
        while (Since(work) * 1000 < workMs) {
            for (size_t i = 0; i < image.size(); i += 4096)
                sum += image[i];
        }
        image[0] = uint8_t(sum);
    }
    const double seconds = Since(start);
    std::printf("overlap: %d frames in %.3f s with %.1f ms of work each; the reads took %.3f ms a frame\n",
                frames, seconds, workMs, waited * 1000 / frames);
    return 0;
}

int Memory(const std::string& clip) {
    MovieGraph graph;
    double frameTime = 0, duration = 0;
    if (!OpenPaused(graph, clip, frameTime, duration))
        return 1;
    std::vector<uint8_t> image(graph.CurrentImageBytes());
    const int frames = int(duration / frameTime + 1e-6);
    const long atOpen = ResidentKiB();
    long first = 0, peak = 0, last = 0;
    double position = 0;
    for (int n = 0; n < frames; ++n) {
        if (!graph.SetPosition(position) || !graph.GetCurrentImage(image.size(), image.data())) {
            std::fprintf(stderr, "frame %d cannot be read\n", n);
            return 1;
        }
        position += frameTime;
        if (n % 500 == 499) {
            const long rss = ResidentKiB();
            if (n == 499)
                first = rss;
            peak = std::max(peak, rss);
            last = rss;
            std::printf("  frame %6d: %ld KiB\n", n + 1, rss);
        }
    }
    std::printf(
        "memory: at open %ld KiB, after 500 frames %ld KiB, peak %ld KiB, at the end %ld KiB (%d frames)\n",
        atOpen, first, peak, last, frames);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "step" && argc == 3)
        return Step(argv[2]);
    if (mode == "jump" && argc == 4)
        return Jump(argv[2], std::atoi(argv[3]));
    if (mode == "memory" && argc == 3)
        return Memory(argv[2]);
    if (mode == "overlap" && argc == 4)
        return Overlap(argv[2], std::atof(argv[3]));
    std::fprintf(stderr,
                 "usage: tarvo_bench_movie step CLIP | jump CLIP COUNT | memory CLIP | overlap CLIP MS\n");
    return 2;
}
