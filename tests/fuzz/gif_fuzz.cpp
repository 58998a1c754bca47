// The GIF reader on arbitrary bytes: the scan at open, then every frame the scan found. The
// document reads from a file, so each input is written to one first.

#include "documents/GifDoc.h"
#include "platform/host/Prompt.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Yes to the truncated-file question, so that broken files go on to their frames.
class YesPrompt : public Prompt {
public:
    PromptAnswer MessageBox(std::string_view, PromptButtons buttons, PromptIcon) override {
        return buttons == PromptButtons::Ok ? PromptAnswer::Ok : PromptAnswer::Yes;
    }
};

// One file per process, removed after each input (fork-mode workers end without exit handlers).
const std::string& InputPath() {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("tarvo-gif-fuzz-" + std::to_string(::getpid()) + ".gif"))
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
    YesPrompt prompt;
    DocumentEnvironment environment{counters, prompt};
    CGifDoc doc(environment);
    if (doc.OnOpenDocument(InputPath())) {
        for (int i = 0; i < doc.m_nFrameCount; ++i) {
            doc.m_nCurFrame = i;
            (void)doc.LoadFrame();
        }
    }
    doc.OnCloseDocument();
    std::remove(InputPath().c_str());
    return 0;
}
