// The GIF reader on arbitrary bytes: the scan at open, then every frame the scan found. The
// document reads from a file, so each input is written to one first.

#include "FuzzSupport.h"
#include "documents/GifDoc.h"

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = FuzzInputPath("gif");
    if (!WriteFuzzInput(path, data, size))
        return 0;

    FuzzEnvironment fuzz;
    CGifDoc doc(fuzz.environment);
    if (doc.OnOpenDocument(path)) {
        for (int i = 0; i < doc.m_nFrameCount; ++i) {
            doc.m_nCurFrame = i;
            (void)doc.LoadFrame();
        }
    }
    doc.OnCloseDocument();
    std::remove(path.c_str());
    return 0;
}
