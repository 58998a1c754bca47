// Decodes every frame of one GIF file three ways, alternating, several runs:
//   tarvo   CGifDoc: the open (scan and frame 0), then LoadFrame for every further frame, each
//           reopening the file, as the view steps through it;
//   ahead   the same with the frames after the first decoded ahead on 4 worker threads, as a save
//           on several threads takes them;
//   giflib  DGifOpenFileName, DGifSlurp, DGifCloseFile;
//   ffmpeg  the ffmpeg command's own time (-benchmark rtime) decoding to the null muxer.
// Before timing, every frame of CGifDoc, read both ways, is checked against giflib's pixels.
//
// usage: tarvo_bench_gif_decode FILE [RUNS]      the comparison (default 7 runs)
//        tarvo_bench_gif_decode --memory FILE    peak memory of opening and stepping through FILE

#include "documents/GifDoc.h"
#include "platform/host/Prompt.h"

#include <gif_lib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

class YesPrompt : public Prompt {
public:
    // Prints each message to stderr and answers at once, so a run does not wait for a person. A
    // box with only an OK button gets Ok; every other button set gets Yes.
    PromptAnswer MessageBox(std::string_view text, PromptButtons buttons, PromptIcon) override {
        // A string_view need not end in a null byte, so the length goes along as the precision,
        // which printf takes as an int.
        std::fprintf(stderr, "message: %.*s\n", int(text.size()), text.data());
        return buttons == PromptButtons::Ok ? PromptAnswer::Ok : PromptAnswer::Yes;
    }
};

// The members are initialised in the order they are declared, so the environment must stay below
// the counters and the prompt it is built from. Callers declare the session before the document,
// which is therefore destroyed first.
struct Session {
    AppCounters counters;
    YesPrompt prompt;
    DocumentEnvironment environment{counters, prompt};
};

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

constexpr int kAheadWorkers = 4;

// Opens the file and steps through every frame, decoding ahead on workers or not; the checksum
// keeps the work from being dropped.
__attribute__((noinline)) bool DecodeWithDocument(const std::string& path, uint64_t& checksum, int& frames,
                                                  int aheadWorkers = 0) {
    Session session;
    auto doc = std::make_unique<CGifDoc>(session.environment);
    if (!doc->OnOpenDocument(path))
        return false;
    // Zero or one worker, or a file with a single frame, skips this step, and the loop below then
    // decodes each further frame as LoadFrame asks for it.
    if (aheadWorkers > 1 && doc->m_nFrameCount > 1 &&
        !doc->DecodeAhead(1, doc->m_nFrameCount - 1, aheadWorkers))
        return false;
    checksum = 0;
    frames = doc->m_nFrameCount;
    for (int i = 0; i < doc->m_nFrameCount; ++i) {
        if (i > 0) {
            // LoadFrame has no argument and takes the frame number from this field, so it must be
            // set before the call.
            doc->m_nCurFrame = i;
            if (!doc->LoadFrame())
                return false;
        }
        LockedFrame frame(doc->m_image);
        // Two bytes of the picture, the first and the one halfway through, tie the result to the
        // decoded pixels at almost no cost to the timing.
        checksum += frame.Bits()[0] + frame.Bits()[frame.Info()->bmiHeader.biSizeImage / 2];
    }
    // The caller stops its clock after this function returns, so closing the document is part of
    // the measured time, as DGifCloseFile is for giflib.
    doc->OnCloseDocument();
    return true;
}

// Returns an open handle with every image already decoded into SavedImages, which the caller must
// close with DGifCloseFile. On failure it returns null and leaves nothing open.
GifFileType* Slurp(const std::string& path) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif)
        return nullptr;
    if (DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &error);
        return nullptr;
    }
    return gif;
}

// Every frame of the document equals giflib's; returns the number of pixels decoded per pass.
bool CheckAgainstGiflib(const std::string& path, uint64_t& pixels, int aheadWorkers) {
    GifFileType* gif = Slurp(path);
    if (!gif) {
        std::fprintf(stderr, "giflib cannot read %s\n", path.c_str());
        return false;
    }
    Session session;
    auto doc = std::make_unique<CGifDoc>(session.environment);
    // A failed open or a different frame count leaves the flag false, which skips the decoding and
    // the loop below, so SavedImages is not indexed with a count the document does not share.
    bool same = doc->OnOpenDocument(path) && doc->m_nFrameCount == gif->ImageCount;
    if (same && aheadWorkers > 1 && gif->ImageCount > 1)
        same = doc->DecodeAhead(1, gif->ImageCount - 1, aheadWorkers);
    pixels = 0;
    // Frame 0 is the one the open loaded.
    for (int i = 0; same && i < gif->ImageCount; ++i) {
        doc->m_nCurFrame = i;
        same = i == 0 || doc->LoadFrame().IsOk();
        const GifImageDesc& desc = gif->SavedImages[i].ImageDesc;
        LockedFrame frame(doc->m_image);
        const BitmapInfoHeader& h = frame.Info()->bmiHeader;
        // The sizes must agree before any row is compared, because the loop below reads desc.Width
        // bytes from both sides.
        same = same && h.biWidth == desc.Width && h.biHeight == desc.Height;
        // DIB rows are padded to a multiple of four bytes while giflib's rows are packed: a width
        // of 5 takes 8 bytes here and 5 there.
        const size_t rowBytes = size_t(DibRowBytes(h.biWidth, 8));
        // The document stores its bottom row first and giflib its top row first. With a height of
        // 3, giflib's row 0 is compared with stored row 2. Only the width is compared, so padding
        // bytes do not matter.
        for (int y = 0; same && y < h.biHeight; ++y)
            same = std::memcmp(frame.Bits() + size_t(h.biHeight - 1 - y) * rowBytes,
                               gif->SavedImages[i].RasterBits + size_t(y) * size_t(desc.Width),
                               size_t(desc.Width)) == 0;
        if (!same)
            std::fprintf(stderr, "frame %d differs from giflib's\n", i);
        pixels += uint64_t(desc.Width) * uint64_t(desc.Height);
    }
    // Equal pixels alone would not show that the workers were used, so the count of frames taken
    // ahead is checked too. A file of 10 frames must give 9, since the open loads frame 0 itself.
    if (same && aheadWorkers > 1 && doc->FramesTakenAhead() != gif->ImageCount - 1) {
        std::fprintf(stderr, "%d frames of %d came decoded ahead\n", doc->FramesTakenAhead(),
                     gif->ImageCount - 1);
        same = false;
    }
    int error = 0;
    DGifCloseFile(gif, &error);
    return same;
}

// Covers the same span as DecodeWithDocument, from opening the file to closing it, so that the two
// times can be compared.
__attribute__((noinline)) bool DecodeWithGiflib(const std::string& path, uint64_t& checksum) {
    GifFileType* gif = Slurp(path);
    if (!gif)
        return false;
    checksum = 0;
    for (int i = 0; i < gif->ImageCount; ++i)
        checksum += gif->SavedImages[i].RasterBits[0];
    int error = 0;
    DGifCloseFile(gif, &error);
    return true;
}

// Makes one single-quoted shell word. A quote inside closes the word, adds an escaped quote and
// opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& word) {
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The rtime the ffmpeg command reports for decoding the file; negative on failure.
double DecodeWithFfmpeg(const std::string& path) {
    // The benchmark figures are log output on stderr, so the level must stay at info and stderr
    // must be joined to the stdout that popen reads.
    const std::string command = "ffmpeg -hide_banner -nostdin -nostats -loglevel info -benchmark -i " +
                                Quote(path) + " -f null - 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    std::string out;
    char buffer[4096];
    size_t n;
    // Reads to the end of the output before pclose, so the command is not cut off while it still
    // has something to write.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    if (::pclose(pipe) != 0)
        return -1;
    // The number starts 6 characters on, after "rtime=", and atof stops at the unit:
    // "rtime=0.125s" gives 0.125.
    const size_t at = out.find("rtime=");
    return at == std::string::npos ? -1 : std::atof(out.c_str() + at + 6);
}

// Takes a copy, so sorting leaves the caller's list in run order. Seven values give the one at
// index 3; four give the mean of those at 1 and 2. The list must not be empty, which the minimum
// of one run ensures.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// This is the highest resident size the process has reached, which Linux gives in KiB. It does not
// fall when memory is freed, so the memory mode must not run any other decoding first.
long PeakRssKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int RunMemory(const std::string& path) {
    const long before = PeakRssKiB();
    Session session;
    auto doc = std::make_unique<CGifDoc>(session.environment);
    if (!doc->OnOpenDocument(path)) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        return 1;
    }
    // One logical screen at 8 bits a pixel is the unit in which the growth is given below.
    const uint64_t screen = DibImageSize(doc->m_nScreenWidth, doc->m_nScreenHeight, 8);
    const size_t block = BlockSize(doc->m_image.hBits);
    const int frames = doc->m_nFrameCount;
    for (int i = 1; i < frames; ++i) {
        doc->m_nCurFrame = i;
        if (!doc->LoadFrame()) {
            std::fprintf(stderr, "frame %d does not load\n", i);
            return 1;
        }
    }
    doc->OnCloseDocument();
    const long after = PeakRssKiB();
    std::printf("frames: %d\n", frames);
    std::printf("logical screen: %llu bytes\n", static_cast<unsigned long long>(screen));
    std::printf("pixel block: %zu bytes\n", block);
    std::printf("peak RSS before opening: %ld KiB, after stepping through every frame: %ld KiB\n", before,
                after);
    // For a 640 x 480 screen, 307200 bytes, a growth of 600 KiB prints as 2.00 logical screens.
    std::printf("growth: %ld KiB = %.2f logical screens\n", after - before,
                double(after - before) * 1024.0 / double(screen));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--memory")
        return RunMemory(argv[2]);
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: tarvo_bench_gif_decode FILE [RUNS]\n"
                             "       tarvo_bench_gif_decode --memory FILE\n");
        return 2;
    }
    const std::string path = argv[1];
    // Text that is not a number makes atoi return 0, which is raised to 1 so that each median has
    // a value.
    const int runs = argc == 3 ? std::max(1, std::atoi(argv[2])) : 7;

    uint64_t pixels = 0;
    // Each call sets the pixel count afresh, so after both it still stands for one pass.
    if (!CheckAgainstGiflib(path, pixels, 0) || !CheckAgainstGiflib(path, pixels, kAheadWorkers))
        return 1;

    std::vector<double> tarvo, ahead, giflib, ffmpeg;
    int frames = 0;
    uint64_t sink = 0;
    for (int run = 0; run < runs; ++run) {
        // The order rotates from run to run so that none of the four always goes first.
        for (int k = 0; k < 4; ++k) {
            // Run 0 takes the order 0, 1, 2, 3 and run 1 takes 1, 2, 3, 0.
            const int which = (run + k) % 4;
            const auto start = std::chrono::steady_clock::now();
            uint64_t checksum = 0;
            if (which == 0) {
                if (!DecodeWithDocument(path, checksum, frames))
                    return 1;
                tarvo.push_back(Seconds(std::chrono::steady_clock::now() - start));
            } else if (which == 3) {
                if (!DecodeWithDocument(path, checksum, frames, kAheadWorkers))
                    return 1;
                ahead.push_back(Seconds(std::chrono::steady_clock::now() - start));
            } else if (which == 1) {
                if (!DecodeWithGiflib(path, checksum))
                    return 1;
                giflib.push_back(Seconds(std::chrono::steady_clock::now() - start));
            } else {
                // The command's own figure is used in place of the clock started above, which
                // would also count starting the shell and the process.
                const double rtime = DecodeWithFfmpeg(path);
                if (rtime < 0) {
                    std::fprintf(stderr, "the ffmpeg command failed\n");
                    return 1;
                }
                ffmpeg.push_back(rtime);
            }
            sink += checksum;
        }
    }
    // The sum of the frames' own sizes, which may be smaller than the logical screen. With 30
    // megapixels, a median of 0.1 s prints as 300 Mpx/s.
    const double mpx = double(pixels) / 1e6;
    std::printf("file: %s, %d frames, %.1f megapixels per pass, %d runs (checksum %llu)\n", path.c_str(),
                frames, mpx, runs, static_cast<unsigned long long>(sink));
    const std::pair<const char*, const std::vector<double>*> rows[] = {
        {"tarvo CGifDoc (open, every frame reopened)", &tarvo},
        {"tarvo CGifDoc, frames decoded ahead on 4 threads", &ahead},
        {"giflib DGifSlurp", &giflib},
        {"ffmpeg -benchmark rtime", &ffmpeg}};
    for (const auto& [name, times] : rows)
        std::printf("%-50s median %8.1f ms  %7.1f Mpx/s\n", name, Median(*times) * 1e3, mpx / Median(*times));
    std::printf("ratio giflib / tarvo (above 1: tarvo faster): %.2f\n", Median(giflib) / Median(tarvo));
    std::printf("ratio ffmpeg / tarvo (above 1: tarvo faster): %.2f\n", Median(ffmpeg) / Median(tarvo));
    std::printf("ratio giflib / tarvo decoding ahead: %.2f\n", Median(giflib) / Median(ahead));
    return 0;
}
