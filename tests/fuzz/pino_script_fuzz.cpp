// Loads arbitrary bytes as a script and walks its main run, and splits them into lines as the
// export does when it adds to an existing script: the reading, the scan, the seeks and the line
// splitting must end on every input without a fault.

#include "FuzzSupport.h"
#include "documents/PinoDoc.h"
#include "output/PinoExport.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzEnvironment fuzz;
    static CPinoDoc doc(fuzz.environment);

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string line;
    int32_t lineNumber = 0;
    for (int32_t* number : {static_cast<int32_t*>(nullptr), &lineNumber}) {
        uint32_t pos = 0;
        while (pos < size) {
            const uint32_t before = pos;
            ReadScriptLine(text.data(), size, pos, line, number);
            if (pos <= before || pos > size)
                __builtin_trap();
        }
    }
    if (!doc.LoadScriptText(text, "/nonexistent-script-folder/"))
        return 0;
    doc.ScanScript();
    if (doc.m_nFrameCount < 0 || doc.m_nLoopFrame < 0 ||
        (doc.m_nFrameCount > 0 && doc.m_nLoopFrame >= doc.m_nFrameCount))
        __builtin_trap();
    const int32_t stride = doc.m_nFrameCount / 16 + 1;
    for (int32_t k = 0; k <= doc.m_nFrameCount; k += stride) {
        doc.SeekFrame(k);
        if (k < doc.m_nFrameCount && (doc.m_nCurCommand < 0 || doc.m_nCurCommand >= doc.m_nCommandCount))
            __builtin_trap();
    }
    (void)doc.CountStepsToLine(doc.m_nCommandCount > 0 ? doc.m_nLine[doc.m_nCommandCount - 1] : 0, -1);
    return 0;
}
