// The BMP reader on arbitrary bytes: the header checks at open (every layout: core and longer info
// headers, top-down rows, bit fields, run-length data), the pixel read, and a second read of the
// frame as a save does, which must give the same bytes. The document reads from a file, so each
// input is written to one first. A picture that opens must be one whose rows the block holds.

#include "FuzzSupport.h"
#include "documents/BmpDoc.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = FuzzInputPath("bmp");
    if (!WriteFuzzInput(path, data, size))
        return 0;

    FuzzEnvironment fuzz;
    CBmpDoc doc(fuzz.environment);
    if (doc.OnOpenDocument(path)) {
        {
            LockedFrame frame(doc.m_image);
            if (!frame)
                __builtin_trap();
            const BitmapInfoHeader& header = frame.Info()->bmiHeader;
            if (header.biWidth <= 0 || header.biHeight <= 0 ||
                header.biSizeImage != DibImageSize(header.biWidth, header.biHeight, header.biBitCount) ||
                header.biSizeImage > BlockSize(doc.m_image.hBits))
                __builtin_trap();
        }
        std::vector<uint8_t> first;
        {
            LockedFrame frame(doc.m_image);
            first.assign(frame.Bits(), frame.Bits() + frame.Info()->bmiHeader.biSizeImage);
        }
        if (!doc.LoadFrame())
            __builtin_trap();
        LockedFrame frame(doc.m_image);
        if (!std::equal(first.begin(), first.end(), frame.Bits()))
            __builtin_trap();
    }
    doc.OnCloseDocument();
    if (fuzz.counters.m_nOpenDocs != 0)
        __builtin_trap();
    std::remove(path.c_str());
    return 0;
}
