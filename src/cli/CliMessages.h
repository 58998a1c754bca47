#pragma once

#include <string>
#include <string_view>

// A file name, or a reason that may hold one, as messages show it: control characters escaped
// (\n, \t, \r, \033 as \x1b). "-" as standard input or output is the caller's to say.
std::string ShownName(std::string_view name);
// The same between single quotes.
std::string Quoted(std::string_view text);

// True when the messages' locale is Japanese: the first of LC_ALL, LC_MESSAGES and LANG that is
// set starts with "ja".
bool JapaneseLocale();

// How the command line shows one of the program's own messages (which are in Japanese): as it is
// under a Japanese locale, else in English; empty when the message only repeats a failure that
// is reported on a line of its own.
std::string UserMessage(std::string_view text);
