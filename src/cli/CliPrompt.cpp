#include "cli/CliPrompt.h"

#include "cli/CliProgress.h"
#include "documents/GifDoc.h"

#include <cstdio>

PromptAnswer CliPrompt::MessageBox(std::string_view text, PromptButtons buttons, PromptIcon) {
    CliProgress::ClearShown();
    if (buttons == PromptButtons::Ok) {
        std::fprintf(stderr, "tarvo-cli: %.*s\n", int(text.size()), text.data());
        if (m_hints && (text == kGifTableSizeMessage || text == kGifNoGlobalTableMessage))
            std::fprintf(stderr, "tarvo-cli: hint: --any-palette opens GIFs of any colour table size\n");
        return PromptAnswer::Ok;
    }
    std::fprintf(stderr, "tarvo-cli: %.*s -> %s\n", int(text.size()), text.data(),
                 m_answerYes ? "yes" : "no");
    return m_answerYes ? PromptAnswer::Yes : PromptAnswer::No;
}
