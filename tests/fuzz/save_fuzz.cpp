// The save path on arbitrary GIF and BMP files with options taken from the input: the palette
// builds (standard, mono, optimal with its parameter, colour adjustment), the output rendering at a
// zoom or a given size with the glass and inversion effects, and the writers of a 24-bit BMP, a
// 256-colour BMP and an animated GIF (its LZW encoder on every frame), with the quality options (a
// palette over the frames or per frame, dithering, frames cut to their changes). Each written file must be
// complete: the GIF and the 256-colour BMP open again.

#include "FuzzSupport.h"
#include "documents/BmpDoc.h"
#include "documents/GifDoc.h"
#include "documents/Palette.h"
#include "output/OutputRender.h"
#include "output/SaveJob.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int kZooms[] = {50, 75, 100, 150, 200};
constexpr int64_t kMaxOutputPixels = 1 << 18; // keeps each input quick

// A size given outright is small, or (0x40) up to four times larger: frames whose codes fill the
// LZW table many times over and outgrow the file's buffers (two frames of them, to stay quick).
OutputRect RectFor(CFrameDoc& doc, bool gif, FuzzOptions& options) {
    const uint8_t choice = options.Next();
    if (choice & 0x80) {
        const int scale = (choice & 0x40) ? 4 : 1;
        if (scale > 1)
            doc.m_save.nEndFrame = 2;
        const int width = (1 + options.Next() % 96) * scale;
        return OutputRect::OfSize(width, (1 + options.Next() % 96) * scale);
    }
    int64_t width = 0, height = 0;
    if (gif) {
        const auto& g = static_cast<const CGifDoc&>(doc);
        width = g.m_nScreenWidth;
        height = g.m_nScreenHeight;
    } else if (BlockLocker<BitmapInfo256> header(doc.m_image.hHeader); header) {
        width = header->bmiHeader.biWidth;
        height = header->bmiHeader.biHeight;
    }
    const int zoom = kZooms[choice % 5];
    width = width * zoom / 100;
    height = height * zoom / 100;
    if (width * height > kMaxOutputPixels)
        return OutputRect::OfSize(64, 48);
    return OutputRect::OfSize(int(width), int(height));
}

bool ApplySettings(CFrameDoc& doc, FuzzOptions& options) {
    LockedFrame frame(doc.m_image);
    if (!frame)
        return false;
    TakePictureColorTable(doc, *frame.Info());
    BuildPaletteByMode(doc.m_outputPalette, doc.m_dwFlags);
    const uint8_t palette = options.Next();
    const uint32_t modes[] = {FDF_PAL_STANDARD, FDF_PAL_MONO, FDF_PAL_OPTIMAL};
    if (palette % 4 != 3 && !ApplyPaletteButton(doc, modes[palette % 4], frame.Source(), palette / 4 % 17))
        return false;
    const uint8_t effects = options.Next();
    if (effects & 1)
        doc.m_dwFlags |= FDF_GLASS;
    if (effects & 2)
        doc.m_dwFlags |= FDF_INVERT;
    if (effects & 4) {
        doc.m_save.nAdjustRed = int8_t(options.Next());
        doc.m_save.nAdjustGreen = int8_t(options.Next());
        doc.m_save.nAdjustBlue = int8_t(options.Next());
    }
    if (effects & 8) {
        doc.m_save.nTransparent = options.Next();
        doc.m_save.nGifFlags |= GIF_FLAG_TRANSPARENT;
    }
    doc.m_nGlassTile = 1 + options.Next() % 16;
    // The quality options: a palette over the frames (of its own per frame), dithering, cut frames.
    const uint8_t quality = options.Next();
    if (quality & 1)
        doc.m_save.nQualityColors = 2 + options.Next() % 255;
    doc.m_save.bQualityLocal = (quality >> 1) & 1;
    doc.m_save.nDither = (quality >> 2) % 3;
    doc.m_save.bOptimize = (quality >> 4) & 1;
    doc.m_save.nFrameSelect = SAVE_RANGE;
    doc.m_save.nStartFrame = 1;
    doc.m_save.nEndFrame = 4;
    return true;
}

template <class Doc>
void ExpectOpens(const std::string& path) {
    FuzzEnvironment fuzz;
    Doc doc(fuzz.environment);
    if (!doc.OnOpenDocument(path))
        __builtin_trap();
    doc.OnCloseDocument();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzOptions options(data, size, 14);
    const bool gif = options.Next() & 1;
    static const std::string gifPath = FuzzInputPath("gif");
    static const std::string bmpPath = FuzzInputPath("bmp");
    const std::string& path = gif ? gifPath : bmpPath;
    if (!WriteFuzzInput(path, data, size))
        return 0;
    static const std::string folder = FuzzOutputFolder("save");

    FuzzEnvironment fuzz;
    std::unique_ptr<CFrameDoc> doc;
    if (gif)
        doc = std::make_unique<CGifDoc>(fuzz.environment);
    else
        doc = std::make_unique<CBmpDoc>(fuzz.environment);
    if (doc->OnOpenDocument(path) && ApplySettings(*doc, options)) {
        const OutputRect rect = RectFor(*doc, gif, options);
        if (RefreshEffectsSurface(*doc, rect))
            (void)RenderFullColorOutput(*doc, rect, folder + "/full.bmp");
        if (WritePaletteBmpOutput(*doc, rect, folder + "/palette.bmp"))
            ExpectOpens<CBmpDoc>(folder + "/palette.bmp");
        SaveJob job;
        if (job.StartGif(*doc, folder + "/out.gif", false, rect)) {
            SaveStep step = SaveStep::Continue;
            while (step == SaveStep::Continue)
                step = job.Step(rect);
            if (step == SaveStep::Finished)
                ExpectOpens<CGifDoc>(folder + "/out.gif");
        }
    }
    doc->OnCloseDocument();
    std::remove(path.c_str());
    return 0;
}
