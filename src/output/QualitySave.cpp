#include "output/QualitySave.h"

#include "documents/TarvoDoc.h"
#include "output/OutputKinds.h"
#include "output/SaveRange.h"
#include "platform/io/CheckedAlloc.h"
#include "platform/io/ThreadBudget.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

std::atomic<size_t> g_keptFrameBytes{0};

// Pixels counted per frame: about a quarter of a million, every pixel of smaller pictures.
constexpr int64_t kSampledPixels = 1 << 18;

// Finds the smallest step whose square brings the count down to the limit. 1920 x 1080 is 2073600
// pixels: step 2 leaves 518400, still above 262144, and step 3 leaves 230400, so 3 is returned.
int PixelStep(const DibSource& picture) {
    const int64_t pixels = int64_t(picture.Width()) * picture.Height();
    int step = 1;
    while (pixels / (int64_t(step) * step) > kSampledPixels)
        ++step;
    return step;
}

// A local table costs 768 bytes a frame; it must at least halve the error and gain a mean squared
// error of this much per channel to pay for it.
constexpr double kLocalGainRatio = 0.5;
constexpr double kLocalGainMinimum = 4.0;

} // namespace

void SetKeptFrameBytes(size_t bytes) {
    g_keptFrameBytes.store(bytes, std::memory_order_relaxed);
}

int32_t SampledFrameStep(int32_t frames) {
    // Rounds up, so the limit holds: 32 frames give 63 / 32 = 1, 33 give 64 / 32 = 2. The maximum
    // keeps the step at 1 for an empty range, since callers advance by it and divide by it.
    return std::max<int32_t>(1, (frames + kMaxSampledFrames - 1) / kMaxSampledFrames);
}

void UsedPaletteEntries(const SaveSettings& save, bool fixed[256]) {
    std::fill(fixed, fixed + 256, false);
    if (save.nGifFlags & GIF_FLAG_TRANSPARENT)
        fixed[save.nTransparent & 0xFF] = true;
    // Disposal is a field of several bits, so the whole field is compared instead of testing one
    // bit.
    if ((save.nGifFlags & GIF_FLAG_DISPOSAL_MASK) == GIF_FLAG_RESTORE_BACKGROUND)
        fixed[save.nBackground & 0xFF] = true;
}

namespace {

struct Sampler {
    ColorHistogram histogram;
    // Set by the first picture counted and not cleared by later failures, so one readable frame is
    // enough for a palette.
    bool any = false;

    void Add(CFrameDoc& doc) {
        LockedFrame picture(doc.m_image);
        if (picture && histogram.AddPicture(picture.Source(), PixelStep(picture.Source())))
            any = true;
    }

    // The same for a picture just kept, from its kept rows: a row kept once for several frames is
    // counted once for all of them, when the next picture has another row in its place or at the end.
    void AddKept(const MovieFrameStore& store, CFrameDoc& doc) {
        const MovieFrameStore::Entry& entry = store.entries.back();
        const BitmapInfoHeader& header = entry.header;
        const int pixelBytes = header.biBitCount / 8;
        const int height = header.biHeight;
        if ((pixelBytes != 3 && pixelBytes != 4) || height <= 0 || entry.rowCount != size_t(height) ||
            entry.rowBytes < size_t(header.biWidth) * size_t(pixelBytes)) {
            Add(doc);
            return;
        }
        const DibSource source{&header, nullptr, nullptr};
        const int step = PixelStep(source);
        if (m_rows.size() < size_t(height) && !TryResize(m_rows, size_t(height))) {
            Add(doc);
            return;
        }
        // Rows kept of another size are counted before rows of this one are.
        if (header.biWidth != m_width || pixelBytes != m_pixelBytes || step != m_step) {
            Finish();
            m_width = header.biWidth;
            m_pixelBytes = pixelBytes;
            m_step = step;
        }
        // Rows top down, as a picture is sampled; kept rows are bottom up.
        for (int y = 0; y < height; y += step) {
            const uint8_t* row = store.Row(entry, size_t(height - 1 - y));
            Repeat& repeat = m_rows[size_t(y)];
            if (row == repeat.row) {
                ++repeat.times;
                continue;
            }
            CountRepeats(repeat);
            histogram.AddRow(row, m_width, pixelBytes, step);
            repeat = Repeat{row, 0};
        }
        any = true;
    }
    // Counts the rows met again that are not counted yet.
    void Finish() {
        for (Repeat& repeat : m_rows)
            CountRepeats(repeat);
    }

private:
    struct Repeat {
        const uint8_t* row = nullptr;
        uint64_t times = 0; // not yet counted
    };
    void CountRepeats(Repeat& repeat) {
        if (repeat.row && repeat.times > 0)
            histogram.CountRowAgain(repeat.row, m_width, m_pixelBytes, m_step, repeat.times);
        repeat.times = 0;
    }
    std::vector<Repeat> m_rows;
    int m_width = 0;
    int m_pixelBytes = 0;
    int m_step = 1;
};

// Brings in every frame of the range in order, as the save's steps will, with the pictures of the
// next ones made side by side; samples every step-th and keeps the pictures for the steps while
// they fit the budget. Without a budget, and with frames to pass over (a long range), it reads
// nothing: seeking to the sampled frames alone is then cheaper. False when it sampled no frame.
// The graph is back on the current frame unless pictures were kept.
bool SampleInOrder(CTarvoDoc& movie, const OutputRect& rect, int32_t first, int32_t last, int32_t step,
                   Sampler& sampler) {
    const OutputKind& kind = OutputKindOf(movie);
    const int32_t current = movie.m_nCurFrame;
    const size_t budget = g_keptFrameBytes.load(std::memory_order_relaxed);
    auto store = std::make_unique<MovieFrameStore>();
    if ((budget == 0 && step > 1) || !movie.m_pGraph->GetPosition(store->shownPosition))
        return false;
    movie.m_pGraph->SetPictureThreads(ThreadBudget::Threads());
    size_t kept = 0;
    for (int32_t frame = first; frame <= last; ++frame) {
        const bool keeping = budget > 0 && kept == size_t(frame - first);
        const bool sampled = (frame - first) % step == 0;
        // Once frames are neither kept nor all sampled the reads jump, and pictures made ahead would
        // be thrown away.
        const bool inOrder = keeping || step == 1;
        if (!inOrder)
            movie.m_pGraph->SetPictureThreads(0);
        if (!keeping && !sampled)
            continue;
        if (!kind.BringFrameIn(movie, frame, !inOrder || frame == first))
            continue;
        if (!kind.FetchPicture(movie, rect, OutputStage::FullColor)) {
            if (kind.FetchRanOutOfMemory(movie))
                break;
            continue;
        }
        LockedFrame picture(movie.m_image);
        double position = 0.0;
        const bool keeps = keeping && picture && picture.Info()->bmiHeader.biBitCount > 8 &&
                           movie.m_pGraph->GetPosition(position) &&
                           store->Keep(movie.m_nCurFrame, position, picture.Info()->bmiHeader, picture.Bits(),
                                       size_t(picture.Info()->bmiHeader.biSizeImage), budget);
        if (sampled) {
            if (keeps)
                sampler.AddKept(*store, movie);
            else
                sampler.Add(movie);
        }
        if (keeping && picture)
            sampler.histogram.SeeAll(picture.Source());
        kept += keeps;
    }
    sampler.Finish();
    movie.m_pGraph->SetPictureThreads(0);
    movie.m_nCurFrame = current;
    if (store->entries.empty() || !movie.m_pGraph->GetPosition(store->graphPosition))
        (void)kind.BringFrameIn(movie, current, true);
    else
        movie.m_pFrameStore = std::move(store);
    return sampler.any;
}

} // namespace

bool BuildSavePalette(CFrameDoc& doc, const OutputRect& rect, bool keepFrames) {
    const SaveSettings& save = doc.m_save;
    if (save.nQualityColors <= 0)
        return true;
    const OutputKind& kind = OutputKindOf(doc);
    const SaveRange range = SaveRangeOf(save, doc.m_nFrameCount, doc.m_nCurFrame);
    const int32_t first = range.first;
    const int32_t last = std::max(range.last, range.first);
    const int32_t step = SampledFrameStep(last - first + 1);
    const int32_t current = doc.m_nCurFrame;
    const bool onlyCurrent = first == last && first == current;
    Sampler sampler;
    auto* movie = doc.Kind() == DocumentKind::Movie ? static_cast<CTarvoDoc*>(&doc) : nullptr;
    if (!(keepFrames && movie && movie->m_pGraph && !movie->CapturesScreen() && last > first &&
          SampleInOrder(*movie, rect, first, last, step, sampler))) {
        for (int32_t frame = first; frame <= last; frame += step) {
            if (!onlyCurrent && !kind.BringFrameIn(doc, frame, true))
                continue;
            if (kind.FetchPicture(doc, rect, OutputStage::FullColor))
                sampler.Add(doc);
            else if (kind.FetchRanOutOfMemory(doc))
                break;
        }
        if (!onlyCurrent)
            (void)kind.BringFrameIn(doc, current, true);
    }
    if (!sampler.any)
        return false;
    bool fixed[256];
    UsedPaletteEntries(save, fixed);
    return BuildQualityPalette(sampler.histogram, save.nQualityColors, fixed, doc.m_outputPalette);
}

bool BuildFramePalette(const ColorHistogram& frameColors, const SaveSettings& save, const RgbQuad* global,
                       RgbQuad* local) {
    const uint64_t pixels = frameColors.Total();
    // Also keeps the division by pixels below from dividing by zero.
    if (pixels == 0)
        return false;
    // Starting from the global palette gives the fixed entries their colours. The caller's local
    // array is overwritten even when the result is false.
    std::memcpy(local, global, sizeof(RgbQuad) * 256);
    bool fixed[256];
    UsedPaletteEntries(save, fixed);
    if (!BuildQualityPalette(frameColors, std::max(save.nQualityColors, 2), fixed, local))
        return false;
    const double globalError = PaletteError(frameColors, global, 256);
    const double localError = PaletteError(frameColors, local, 256);
    // Both tests must pass. With 10000 pixels, errors of 300000 global and 120000 local give a
    // gain of 6 and less than half the error, so the local palette wins. Errors of 60000 and 0
    // gain only 2, so the global one is shared.
    const double gain = (globalError - localError) / double(pixels) / 3;
    return localError < globalError * kLocalGainRatio && gain >= kLocalGainMinimum;
}
