#pragma once

#include "platform/host/Prompt.h"

class QWidget;

// Answers the documents' messages with modal message boxes over the main window.
class QtPrompt : public Prompt {
public:
    void SetParent(QWidget* parent) { m_pParent = parent; }
    PromptAnswer MessageBox(std::string_view text, PromptButtons buttons, PromptIcon icon) override;
    // The detail shows under the message.
    PromptAnswer DetailedMessageBox(std::string_view text, std::string_view detail, PromptButtons buttons,
                                    PromptIcon icon) override;

private:
    QWidget* m_pParent = nullptr;
};
