#pragma once

#include <string_view>

// Modal messages that documents and jobs show to the user. The desktop program answers with a
// message box, the command line on standard error. Texts are UTF-8.

enum class PromptButtons { Ok, YesNo };
enum class PromptIcon { None, Exclamation, Question, Information };
enum class PromptAnswer { Ok, Yes, No };

class Prompt {
public:
    virtual ~Prompt() = default;
    virtual PromptAnswer MessageBox(std::string_view text, PromptButtons buttons, PromptIcon icon) = 0;
};

// Passes messages on and counts them, so that a failure a callee has explained already is not
// reported twice.
class CountingPrompt : public Prompt {
public:
    explicit CountingPrompt(Prompt& inner) : m_inner(inner) {}
    PromptAnswer MessageBox(std::string_view text, PromptButtons buttons, PromptIcon icon) override {
        ++m_count;
        return m_inner.MessageBox(text, buttons, icon);
    }
    int Count() const { return m_count; }

private:
    Prompt& m_inner;
    int m_count = 0;
};
