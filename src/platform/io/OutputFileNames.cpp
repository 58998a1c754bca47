/*
 * Splits paths into folder and last name, and makes and recognizes the hash and suffix used in
 * companion file names.
 */
#include "platform/io/OutputFileNames.h"

#include <cstdint>

std::string FolderOfPath(const std::string& path) {
    const size_t slash = LastPathSeparator(path);
    if (slash == std::string::npos)
        return ".";
    // "/a" keeps its slash and gives "/", while "b/a" gives "b".
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string BaseOfPath(const std::string& path) {
    const size_t slash = LastPathSeparator(path);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string NameHash(const std::string& base) {
    uint64_t hash = 14695981039346656037ull;
    // Taken as unsigned, since a negative char would flip the hash's upper bits too.
    for (unsigned char c : base) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    static const char kDigits[] = "0123456789abcdef";
    std::string text(16, '0');
    // Filled from the lowest digit backwards, so a small hash keeps its leading zeros.
    for (int i = 15; i >= 0; --i, hash >>= 4)
        text[size_t(i)] = kDigits[hash & 15];
    return text;
}

bool IsTempSuffix(std::string_view suffix) {
    if (suffix.size() != kTempSuffixLength)
        return false;
    for (char c : suffix) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

bool IsHexName(std::string_view text) {
    if (text.size() != 16)
        return false;
    for (char c : text) {
        // Capitals are refused, as NameHash never writes them.
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}
