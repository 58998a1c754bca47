/*
 * Turns the program's message boxes into lines on standard error, so that no call waits for a
 * user. The progress line is cleared first, and a question is echoed with the answer given for it.
 */
#include "cli/CliPrompt.h"

#include "cli/CliMessages.h"
#include "cli/CliProgress.h"
#include "documents/GifDoc.h"

#include <cstdio>

PromptAnswer CliPrompt::MessageBox(std::string_view text, PromptButtons buttons, PromptIcon) {
    CliProgress::ClearShown();
    const std::string prefix = m_fileName.empty() ? "tarvo-cli: " : "tarvo-cli: " + m_fileName + ": ";
    const std::string shown = UserMessage(text);
    if (buttons == PromptButtons::Ok) {
        if (!shown.empty())
            std::fprintf(stderr, "%s%s\n", prefix.c_str(), shown.c_str());
        // The raw text is compared, not the shown one, which UserMessage may have put into another
        // language.
        if (m_hints && (text == kGifTableSizeMessage || text == kGifNoGlobalTableMessage))
            std::fprintf(stderr, "tarvo-cli: hint: --any-palette opens GIFs of any colour table size\n");
        return PromptAnswer::Ok;
    }
    std::fprintf(stderr, "%s%s -> %s\n", prefix.c_str(), shown.c_str(), m_answerYes ? "yes" : "no");
    return m_answerYes ? PromptAnswer::Yes : PromptAnswer::No;
}
