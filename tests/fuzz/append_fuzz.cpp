// Appending onto an arbitrary existing file: the first input byte chooses a GIF (the GIF save with
// --append) or a script (the script export with --append) and the GIF save's options (frames cut
// to their changes, a quality palette over the frames or per frame, dithering); the rest is the
// existing file. The document appended is a small GIF of two frames. A completed GIF append must
// open again with the old frames and the two new ones.

#include "FuzzSupport.h"
#include "documents/GifDoc.h"
#include "documents/Palette.h"
#include "documents/PinoDoc.h"
#include "output/PinoExport.h"
#include "output/SaveJob.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Two 6 x 4 frames over the global table, each one clear code, its pixels and the end code at 9 bits.
std::vector<uint8_t> SourceGif() {
    std::vector<uint8_t> b = {'G', 'I', 'F', '8', '9', 'a', 6, 0, 4, 0, 0xF7, 0, 0};
    for (int i = 0; i < 256; ++i) {
        b.push_back(uint8_t(i));
        b.push_back(uint8_t(255 - i));
        b.push_back(uint8_t(i * 7));
    }
    for (int frame = 0; frame < 2; ++frame) {
        const uint8_t control[] = {0x21, 0xF9, 4, 0x04, 10, 0, 0, 0};
        b.insert(b.end(), std::begin(control), std::end(control));
        const uint8_t descriptor[] = {0x2C, 0, 0, 0, 0, 6, 0, 4, 0, 0};
        b.insert(b.end(), std::begin(descriptor), std::end(descriptor));
        b.push_back(8);
        // Codes of 9 bits, packed from the least significant bit: clear, 24 pixels, end.
        std::vector<unsigned> codes = {256};
        for (int p = 0; p < 24; ++p)
            codes.push_back(unsigned((p * 11 + frame * 40) % 256));
        codes.push_back(257);
        std::vector<uint8_t> packed;
        uint32_t acc = 0;
        int bits = 0;
        for (unsigned code : codes) {
            acc |= code << bits;
            bits += 9;
            while (bits >= 8) {
                packed.push_back(uint8_t(acc));
                acc >>= 8;
                bits -= 8;
            }
        }
        if (bits > 0)
            packed.push_back(uint8_t(acc));
        b.push_back(uint8_t(packed.size()));
        b.insert(b.end(), packed.begin(), packed.end());
        b.push_back(0);
    }
    b.push_back(0x3B);
    return b;
}

// The frames of a GIF as it opens, every frame decoded; -1 when it does not open.
int32_t OpenedFrames(const std::string& path) {
    FuzzEnvironment fuzz;
    CGifDoc doc(fuzz.environment);
    int32_t frames = -1;
    if (doc.OnOpenDocument(path)) {
        frames = doc.m_nFrameCount;
        for (int i = 0; i < doc.m_nFrameCount; ++i) {
            doc.m_nCurFrame = i;
            (void)doc.LoadFrame();
        }
    }
    doc.OnCloseDocument();
    return frames;
}

void ApplyOptions(CGifDoc& doc, uint8_t choice) {
    doc.m_save.bOptimize = (choice >> 1) & 1;
    if (choice & 4)
        doc.m_save.nQualityColors = (choice & 0x80) ? 256 : 7;
    doc.m_save.bQualityLocal = (choice >> 3) & 1;
    doc.m_save.nDither = (choice >> 4) % 4 % 3;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzOptions options(data, size, 1);
    const uint8_t choice = options.Next();
    const bool script = choice & 1;
    static const std::string folder = FuzzOutputFolder("append");
    static const std::string source = [] {
        const std::string path = folder + "/source.gif";
        const auto bytes = SourceGif();
        (void)WriteFuzzInput(path, bytes.data(), bytes.size());
        return path;
    }();
    const std::string target = folder + (script ? "/target.txt" : "/target.gif");
    if (!WriteFuzzInput(target, data, size))
        return 0;

    FuzzEnvironment fuzz;
    CGifDoc doc(fuzz.environment);
    if (!doc.OnOpenDocument(source))
        __builtin_trap();
    {
        LockedFrame frame(doc.m_image);
        if (!frame)
            __builtin_trap();
        TakePictureColorTable(doc, *frame.Info());
    }
    doc.m_save.nFrameSelect = SAVE_ALL;
    ApplyOptions(doc, choice);
    const int32_t oldFrames = script ? -1 : OpenedFrames(target);
    const OutputRect rect = OutputRect::OfSize(6, 4);
    SaveJob job;
    const Status started =
        script ? StartScriptExport(job, doc, target, true) : job.StartGif(doc, target, true, rect);
    if (started) {
        SaveStep step = SaveStep::Continue;
        while (step == SaveStep::Continue)
            step = job.Step(rect);
        // Only a whole GIF is continued: its frames and the new ones follow each other.
        if (step == SaveStep::Finished && !script && oldFrames >= 0 && oldFrames < kMaxGifFrames - 2 &&
            OpenedFrames(target) != oldFrames + 2)
            __builtin_trap();
    }
    doc.OnCloseDocument();
    std::remove(target.c_str());
    return 0;
}
