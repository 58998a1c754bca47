/*
 * Carries out the record's file operations with Win32 calls, turning system errors into errno
 * values so that callers see the same terms as on POSIX. Paths go through WidePath on their way to
 * the system. ReadOwnFile and IsOwnRegularFile both build on OpenRegular and IsOwnedByThisUser,
 * which judge an open handle rather than a path; WriteWholeFile finishes through RenameOver and
 * cleans up through RemoveFile.
 */
#include "platform/io/SetRecordFiles.h"

#include "platform/io/WidePath.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <random>
#include <windows.h>

#include <aclapi.h>

namespace {

// Call this straight after the failure, since a later system call may replace the thread's last
// error.
int LastErrno() {
    return ErrnoOfSystemError(::GetLastError());
}

// Whether the open file's owner is the user this process runs as.
bool IsOwnedByThisUser(HANDLE file) {
    // owner will point into descriptor, so descriptor is freed only after the comparison.
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                          &descriptor) != ERROR_SUCCESS)
        return false;
    bool own = false;
    HANDLE token = nullptr;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        // The first query has no buffer and only yields the size. The SID that TOKEN_USER points
        // to lies in the same buffer, which must therefore outlive EqualSid.
        DWORD size = 0;
        (void)::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::string buffer(size, '\0');
        if (size > 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
            const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
            own = owner && ::EqualSid(owner, user->User.Sid);
        }
        ::CloseHandle(token);
    }
    ::LocalFree(descriptor);
    return own;
}

// A regular file, opened without following a link (reparse point); INVALID_HANDLE_VALUE otherwise.
HANDLE OpenRegular(const std::string& path, bool& regular) {
    regular = false;
    // With FILE_FLAG_OPEN_REPARSE_POINT a link is opened itself, so its attributes give it away
    // below. The handle then comes back valid with regular false, and the caller still has to
    // close it.
    const HANDLE file = ::CreateFileW(WidePath(path).c_str(), GENERIC_READ | READ_CONTROL,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return file;
    BY_HANDLE_FILE_INFORMATION info{};
    regular = ::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &info) &&
              (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    return file;
}

} // namespace

std::string AbsolutePath(const std::string& path) {
    const std::wstring wide = WidePath(path);
    // Without a buffer the call returns the size including the terminator; the second call returns
    // the length without it. A length of size or more means the path no longer fits the buffer.
    const DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return path;
    std::wstring full(size, L'\0');
    const DWORD length = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size)
        return path;
    full.resize(length);
    // The plain form, as WidePath makes the long one again where it is needed: the temporary and
    // the target of one folder are then compared alike whatever their lengths.
    if (full.rfind(L"\\\\?\\", 0) == 0 && full.size() > 6 && full[5] == L':')
        full.erase(0, 4);
    // By now "\\?\C:\a" has become "C:\a", the colon being at index 5. A "\\?\UNC\" path has an N
    // there and keeps its prefix.
    const std::string absolute = Utf8OfWide(full);
    return absolute.empty() ? path : absolute;
}

// The system writes a folder's entries through with the rename (MOVEFILE_WRITE_THROUGH).
void SyncFolder(const std::string&) {}

bool WriteWholeFile(const std::string& path, const std::string& text, int& error) {
    static const char kLetters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::random_device seed;
    std::mt19937 random(seed());
    // sizeof counts the terminator: 62 letters make 63, so the last valid index is 63 - 2 = 61.
    std::uniform_int_distribution<size_t> letter(0, sizeof kLetters - 2);
    std::string temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    // CREATE_NEW refuses a name already taken, and only that error leads to another name, for at
    // most 16 tries.
    for (int attempt = 0; attempt < 16 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temp = path + "-";
        for (int i = 0; i < 6; ++i)
            temp += kLetters[letter(random)];
        file = ::CreateFileW(WidePath(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) {
            error = LastErrno();
            return false;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        error = EEXIST;
        return false;
    }
    bool ok = true;
    for (size_t done = 0; ok && done < text.size();) {
        DWORD written = 0;
        // WriteFile takes a 32-bit count, so a longer text goes out in pieces of at most 1 GiB.
        const DWORD part = DWORD(std::min<size_t>(text.size() - done, size_t(1) << 30));
        ok = ::WriteFile(file, text.data() + done, part, &written, nullptr) && written > 0;
        done += written;
    }
    // The data is flushed before the rename, so that path does not come to name a file whose
    // contents are not yet on disk.
    ok = ok && ::FlushFileBuffers(file);
    if (!ok)
        error = LastErrno();
    ::CloseHandle(file);
    // The handle was opened without sharing, so the move can succeed only after it is closed.
    if (ok && !RenameOver(temp, path, error))
        ok = false;
    if (!ok)
        RemoveFile(temp);
    return ok;
}

OwnFileRead ReadOwnFile(const std::string& path, size_t maxBytes, std::string& text, int& error) {
    bool regular = false;
    const HANDLE file = OpenRegular(path, regular);
    if (file == INVALID_HANDLE_VALUE) {
        // Fetched before anything else can change it, as both the errno value and the Missing test
        // depend on it.
        const DWORD code = ::GetLastError();
        error = ErrnoOfSystemError(code);
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? OwnFileRead::Missing
                                                                            : OwnFileRead::Failed;
    }
    LARGE_INTEGER size{};
    const bool own = regular && IsOwnedByThisUser(file) && ::GetFileSizeEx(file, &size) &&
                     uint64_t(size.QuadPart) <= maxBytes;
    if (own) {
        text.resize(size_t(size.QuadPart));
        DWORD got = 0;
        if (!::ReadFile(file, text.data(), DWORD(text.size()), &got, nullptr))
            got = 0;
        text.resize(got);
    }
    ::CloseHandle(file);
    return own ? OwnFileRead::Read : OwnFileRead::NotOwn;
}

bool IsOwnRegularFile(const std::string& path) {
    bool regular = false;
    const HANDLE file = OpenRegular(path, regular);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool own = regular && IsOwnedByThisUser(file);
    ::CloseHandle(file);
    return own;
}

bool RenameOver(const std::string& from, const std::string& to, int& error) {
    // Without MOVEFILE_REPLACE_EXISTING the move would fail on an existing target, where the POSIX
    // rename replaces it.
    if (::MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    error = LastErrno();
    return false;
}

void RemoveFile(const std::string& path) {
    (void)::DeleteFileW(WidePath(path).c_str());
}
