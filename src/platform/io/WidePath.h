#pragma once

#ifdef _WIN32

#include <string>

// Paths are UTF-8 inside the program and UTF-16 at the system's calls.

// The path as the system's wide calls take it. A path too long for the plain form becomes an
// absolute one in the long form ("\\?\C:\..."), which has no such limit.
std::wstring WidePath(const std::string& utf8);
// UTF-16 text (a name the system gave) as UTF-8; empty for text that is not UTF-16.
std::string Utf8OfWide(const std::wstring& wide);
// The errno value nearest to a system error code (GetLastError), for the messages and reasons.
int ErrnoOfSystemError(unsigned long error);

#endif
