#include "output/OptimizedFrameBlocks.h"

#include "documents/SaveSettings.h"

#include <algorithm>

namespace {

// Bits a code needs for the indices up to `largest`, at least two.
int CodeSizeFor(int largest) {
    int bits = 2;
    while ((1 << bits) <= largest)
        ++bits;
    return bits;
}

} // namespace

Status EncodeOptimizedFrame(GifEncoder& encoder, OptimizedFrameJob& job, std::vector<uint8_t>& out,
                            std::vector<uint8_t>& scratch) {
    ChooseMasks(job.cut);
    const OptimizedFrame& cut = job.cut;
    const int doNotDispose = 1 << 2;
    const int kept = job.frame.flags & ~(GIF_FLAG_DISPOSAL_MASK | GIF_FLAG_TRANSPARENT);
    GifFrame frame = job.frame;
    frame.left = cut.left;
    frame.top = cut.top;
    frame.width = cut.width;
    frame.height = cut.height;
    frame.stride = cut.width;
    if (frame.localPalette)
        frame.localPalette = job.localPalette;
    // The extension of a frame whose transparent index is `transparent` (-1: none).
    auto with = [&](const uint8_t* pixels, int transparent) {
        GifFrame f = frame;
        f.topRow = pixels;
        f.flags = kept | doNotDispose | (transparent >= 0 ? GIF_FLAG_TRANSPARENT : 0);
        f.transparent = transparent >= 0 ? transparent : job.namedIndex;
        return f;
    };
    // Masking cannot help a cut in which every pixel changes.
    const bool tryMasked = !cut.masked.empty() && (cut.unchanged > 0 || cut.pixels.empty());
    const bool tryPlain = !cut.pixels.empty();
    const size_t start = out.size();
    if (tryPlain) {
        if (Status status = encoder.PutChoiceFrame(with(cut.pixels.data(), job.transparent), nullptr,
                                                   CodeSizeFor(cut.largestIndex), out);
            !status)
            return status;
    }
    // At eight bits the plain cut may also be coded as whole frames are, the table cleared as it
    // fills, which codes a cut that changes throughout (a scroll, a zoom) better than a full table
    // kept while it holds.
    if (tryPlain && frame.lossy <= 0 && CodeSizeFor(cut.largestIndex) == kGifFrameMinCodeSize) {
        scratch.clear();
        if (Status status = encoder.PutFrame(with(cut.pixels.data(), job.transparent), scratch); !status)
            return status;
        if (scratch.size() < out.size() - start) {
            out.resize(start);
            out.insert(out.end(), scratch.begin(), scratch.end());
        }
    }
    if (!tryMasked)
        return Status::Ok();
    scratch.clear();
    if (Status status =
            encoder.PutChoiceFrame(with(cut.preferred.data(), cut.maskIndex), cut.alternative.data(),
                                   CodeSizeFor(std::max(cut.largestChanged, cut.maskIndex)), scratch);
        !status)
        return status;
    if (!tryPlain || scratch.size() < out.size() - start) {
        out.resize(start);
        out.insert(out.end(), scratch.begin(), scratch.end());
    }
    return Status::Ok();
}
