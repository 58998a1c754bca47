#pragma once

#include "platform/host/Prompt.h"

// Messages on standard error; questions answered by the --yes / --no choice of the command line.
class CliPrompt : public Prompt {
public:
    explicit CliPrompt(bool answerYes) : m_answerYes(answerYes) {}
    PromptAnswer MessageBox(std::string_view text, PromptButtons buttons, PromptIcon icon) override;

private:
    bool m_answerYes;
};
