/*
 * Converts text between UTF-8 and UTF-16 for the Windows calls and turns system error codes into
 * errno values. Both directions measure first and fill second, and malformed text comes back
 * empty. A path is widened, then resolved and prefixed if it is long; when resolving fails, the
 * merely widened path is returned.
 */
#include "platform/io/WidePath.h"

#include <cerrno>
#include <windows.h>

namespace {

// Below MAX_PATH, less room for the name of a temporary file beside it.
constexpr size_t kPlainPathLimit = 240;

std::wstring Widen(const std::string& utf8) {
    if (utf8.empty())
        return {};
    const int n =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring wide(size_t(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), wide.data(), n);
    return wide;
}

} // namespace

std::wstring WidePath(const std::string& utf8) {
    std::wstring wide = Widen(utf8);
    // Two leading backslashes mark a network path or one already in the long form; neither gets
    // the prefix.
    if (wide.size() < kPlainPathLimit || wide.rfind(L"\\\\", 0) == 0)
        return wide;
    // Without a buffer the call returns the size including the terminating zero: 301 for a full
    // path of 300 units.
    const DWORD n = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0)
        return wide;
    std::wstring full(size_t(n), L'\0');
    const DWORD used = ::GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
    // On success the count leaves out the zero, so it is below n. A count of n or more means the
    // full path grew between the calls.
    if (used == 0 || used >= n)
        return wide;
    full.resize(used);
    // After the long prefix the system no longer takes a forward slash as a separator.
    for (wchar_t& c : full) {
        if (c == L'/')
            c = L'\\';
    }
    return L"\\\\?\\" + full;
}

std::string Utf8OfWide(const std::wstring& wide) {
    if (wide.empty())
        return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), int(wide.size()), nullptr,
                                        0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string utf8(size_t(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), int(wide.size()), utf8.data(), n,
                          nullptr, nullptr);
    return utf8;
}

int ErrnoOfSystemError(unsigned long error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
        return EINVAL;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_OPERATION_ABORTED:
        return EINTR;
    default:
        return EIO;
    }
}
