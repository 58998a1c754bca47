// The BMP reader on arbitrary bytes: the header checks at open, the pixel read, and a second read of
// the frame as a save does. The document reads from a file, so each input is written to one first.
// A picture that opens must be one whose rows the block holds.

#include "documents/BmpDoc.h"
#include "platform/host/Prompt.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

class SilentPrompt : public Prompt {
public:
    PromptAnswer MessageBox(std::string_view, PromptButtons buttons, PromptIcon) override {
        return buttons == PromptButtons::Ok ? PromptAnswer::Ok : PromptAnswer::Yes;
    }
};

// One file per process, removed after each input (fork-mode workers end without exit handlers).
const std::string& InputPath() {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("tarvo-bmp-fuzz-" + std::to_string(::getpid()) + ".bmp"))
            .string();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(InputPath().c_str(), "wb");
    if (!file)
        return 0;
    const bool written = std::fwrite(data, 1, size, file) == size;
    std::fclose(file);
    if (!written)
        return 0;

    AppCounters counters;
    SilentPrompt prompt;
    DocumentEnvironment environment{counters, prompt};
    CBmpDoc doc(environment);
    if (doc.OnOpenDocument(InputPath())) {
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
        if (!doc.LoadFrame())
            __builtin_trap();
    }
    doc.OnCloseDocument();
    if (counters.m_nOpenDocs != 0)
        __builtin_trap();
    std::remove(InputPath().c_str());
    return 0;
}
