#pragma once

#include "platform/host/Prompt.h"

// Messages on standard error; questions answered by the --yes / --no choice of the command line.
// With hints on, a refusal that --any-palette lifts is followed by a line naming the flag.
class CliPrompt : public Prompt {
public:
    explicit CliPrompt(bool answerYes, bool hints = false) : m_answerYes(answerYes), m_hints(hints) {}
    PromptAnswer MessageBox(std::string_view text, PromptButtons buttons, PromptIcon icon) override;

private:
    bool m_answerYes;
    bool m_hints;
};
