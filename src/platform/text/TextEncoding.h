#pragma once

#include <string>
#include <string_view>

// Conversions between the CP932 text of scripts and the UTF-8 of file names and messages.

// False (and out unchanged) when the input holds a byte sequence that is not CP932.
[[nodiscard]] bool Cp932ToUtf8(std::string_view cp932, std::string& out);
// False (and out unchanged) when the text is not UTF-8 or has a character CP932 cannot hold.
[[nodiscard]] bool Utf8ToCp932(std::string_view utf8, std::string& out);
// For messages: every byte that does not convert becomes '?'.
std::string Cp932ToUtf8Lossy(std::string_view cp932);
