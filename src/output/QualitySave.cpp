#include "output/QualitySave.h"

#include "documents/TarvoDoc.h"
#include "output/GifFramePool.h"
#include "output/OutputKinds.h"
#include "output/SaveRange.h"
#include "platform/io/CheckedAlloc.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

std::atomic<size_t> g_keptFrameBytes{0};

// Pixels counted per frame: about a quarter of a million, every pixel of smaller pictures.
constexpr int64_t kSampledPixels = 1 << 18;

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
    return std::max<int32_t>(1, (frames + kMaxSampledFrames - 1) / kMaxSampledFrames);
}

void UsedPaletteEntries(const SaveSettings& save, bool fixed[256]) {
    std::fill(fixed, fixed + 256, false);
    if (save.nGifFlags & GIF_FLAG_TRANSPARENT)
        fixed[save.nTransparent & 0xFF] = true;
    if ((save.nGifFlags & GIF_FLAG_DISPOSAL_MASK) == GIF_FLAG_RESTORE_BACKGROUND)
        fixed[save.nBackground & 0xFF] = true;
}

namespace {

struct Sampler {
    ColorHistogram histogram;
    bool any = false;

    void Add(CFrameDoc& doc) {
        LockedFrame picture(doc.m_image);
        if (picture && histogram.AddPicture(picture.Source(), PixelStep(picture.Source())))
            any = true;
    }
};

// Brings in every frame of the range as the save's steps will, keeping the pictures for them while
// they fit, and samples every step-th. False when no frame was kept: the graph is then back on
// the current frame.
bool SampleKeepingFrames(CTarvoDoc& movie, const OutputRect& rect, int32_t first, int32_t last, int32_t step,
                         Sampler& sampler) {
    const OutputKind& kind = OutputKindOf(movie);
    const int32_t current = movie.m_nCurFrame;
    auto store = std::make_unique<MovieFrameStore>();
    if (!movie.m_pGraph->GetPosition(store->shownPosition))
        return false;
    // While frames are kept they are read in order: the pictures of the next ones are made side by
    // side. Once they are not, the reads jump, and pictures made ahead would be thrown away.
    const bool mayKeep = g_keptFrameBytes.load(std::memory_order_relaxed) > 0;
    movie.m_pGraph->SetPictureThreads(mayKeep ? GifSaveThreads() : 0);
    size_t kept = 0;
    for (int32_t frame = first; frame <= last; ++frame) {
        const bool keeping = kept == size_t(frame - first);
        const bool sampled = (frame - first) % step == 0;
        if (!keeping)
            movie.m_pGraph->SetPictureThreads(0);
        if (!keeping && !sampled)
            continue;
        if (!kind.BringFrameIn(movie, frame, !keeping || frame == first) ||
            !kind.FetchPicture(movie, rect, OutputStage::FullColor))
            continue;
        if (sampled)
            sampler.Add(movie);
        if (!keeping)
            continue;
        LockedFrame picture(movie.m_image);
        if (picture)
            sampler.histogram.SeeAll(picture.Source());
        double position = 0.0;
        if (!picture || picture.Info()->bmiHeader.biBitCount <= 8 || !movie.m_pGraph->GetPosition(position) ||
            !store->Keep(movie.m_nCurFrame, position, picture.Info()->bmiHeader, picture.Bits(),
                         size_t(picture.Info()->bmiHeader.biSizeImage),
                         g_keptFrameBytes.load(std::memory_order_relaxed)))
            continue;
        ++kept;
    }
    movie.m_pGraph->SetPictureThreads(0);
    movie.m_nCurFrame = current;
    if (store->entries.empty() || !movie.m_pGraph->GetPosition(store->graphPosition)) {
        (void)kind.BringFrameIn(movie, current, true);
        return false;
    }
    movie.m_pFrameStore = std::move(store);
    return true;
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
          SampleKeepingFrames(*movie, rect, first, last, step, sampler))) {
        for (int32_t frame = first; frame <= last; frame += step) {
            if (!onlyCurrent && !kind.BringFrameIn(doc, frame, true))
                continue;
            if (kind.FetchPicture(doc, rect, OutputStage::FullColor))
                sampler.Add(doc);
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
    if (pixels == 0)
        return false;
    std::memcpy(local, global, sizeof(RgbQuad) * 256);
    bool fixed[256];
    UsedPaletteEntries(save, fixed);
    if (!BuildQualityPalette(frameColors, std::max(save.nQualityColors, 2), fixed, local))
        return false;
    const double globalError = PaletteError(frameColors, global, 256);
    const double localError = PaletteError(frameColors, local, 256);
    const double gain = (globalError - localError) / double(pixels) / 3;
    return localError < globalError * kLocalGainRatio && gain >= kLocalGainMinimum;
}
