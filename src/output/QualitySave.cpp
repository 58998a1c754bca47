#include "output/QualitySave.h"

#include "output/OutputKinds.h"
#include "output/SaveRange.h"

#include <algorithm>
#include <cstring>

namespace {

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

bool BuildSavePalette(CFrameDoc& doc, const OutputRect& rect) {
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
    ColorHistogram histogram;
    bool any = false;
    for (int32_t frame = first; frame <= last; frame += step) {
        if (!onlyCurrent && !kind.BringFrameIn(doc, frame, true))
            continue;
        if (!kind.FetchPicture(doc, rect, OutputStage::FullColor))
            continue;
        LockedFrame picture(doc.m_image);
        if (picture && histogram.AddPicture(picture.Source(), PixelStep(picture.Source())))
            any = true;
    }
    if (!onlyCurrent)
        (void)kind.BringFrameIn(doc, current, true);
    if (!any)
        return false;
    bool fixed[256];
    UsedPaletteEntries(save, fixed);
    return BuildQualityPalette(histogram, save.nQualityColors, fixed, doc.m_outputPalette);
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
