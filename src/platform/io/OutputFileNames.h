#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The names of an output file's companions beside its target: the lock file ".tarvo-HASH.lock",
// the temporary files ".tarvo-HASH-XXXXXX" (a set's ".tarvo-TAG-HASH-XXXXXX") and a set's record
// ".tarvo-TAG.set".

inline constexpr char kOutputFilePrefix[] = ".tarvo-";
inline constexpr size_t kTempSuffixLength = 6; // the letters in place of XXXXXX

// Where the folder part of a path ends: its last separator ('/', and '\' on Windows), or npos.
inline size_t LastPathSeparator(const std::string& path) {
#ifdef _WIN32
    return path.find_last_of("/\\");
#else
    return path.find_last_of('/');
#endif
}
// The folder of a path ("." for a bare name) and its last name.
std::string FolderOfPath(const std::string& path);
std::string BaseOfPath(const std::string& path);
// 64-bit FNV-1a of a name, as sixteen lowercase hexadecimal digits.
std::string NameHash(const std::string& base);
bool IsTempSuffix(std::string_view suffix);
// Whether the text is sixteen lowercase hexadecimal digits, as NameHash gives.
bool IsHexName(std::string_view text);
