#pragma once

#include "platform/host/Prompt.h"

#include <string>

// Messages on standard error, each naming the file; questions answered by the --yes / --no choice
// of the command line. With hints on, a refusal that --any-palette lifts is followed by a line
// naming the flag. The program's texts are shown in Japanese under a Japanese locale, else in
// English.
class CliPrompt : public Prompt {
public:
    explicit CliPrompt(bool answerYes, bool hints = false) : m_answerYes(answerYes), m_hints(hints) {}
    PromptAnswer MessageBox(std::string_view text, PromptButtons buttons, PromptIcon icon) override;
    // The file the messages are about, as they name it.
    void SetFileName(std::string name) { m_fileName = std::move(name); }

private:
    bool m_answerYes;
    bool m_hints;
    std::string m_fileName;
};
