#pragma once

#include "platform/io/Status.h"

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
    // The same with a second text that says more (why, which file); by default only the first shows.
    virtual PromptAnswer DetailedMessageBox(std::string_view text, std::string_view /*detail*/,
                                            PromptButtons buttons, PromptIcon icon) {
        return MessageBox(text, buttons, icon);
    }
};

// Shows a failure made for the user (Status::IsForUser) as its message box, as the desktop program
// does; other outcomes show nothing. Returns the status.
inline Status ShowUserFailure(Prompt& prompt, Status status) {
    if (!status && status.IsForUser())
        (void)prompt.MessageBox(status.Message(), PromptButtons::Ok, PromptIcon::Exclamation);
    return status;
}
