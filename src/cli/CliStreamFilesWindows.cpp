/*
 * Does the streams' file work with Windows calls: UTF-8 paths are widened for each call, and
 * unique names come from random suffixes, tried again while a name is taken. The caller removes
 * what was made with RemoveFileAndFolder.
 */
#include "cli/CliStreamFiles.h"

#include "platform/io/WidePath.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <io.h>
#include <random>
#include <sys/stat.h>
#include <windows.h>

namespace {

// Six letters of a new name.
std::string RandomSuffix() {
    static const char kLetters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    static std::mt19937 random{std::random_device{}()};
    // The bounds are inclusive: the array holds 62 letters and a closing NUL, 63 bytes, so 63 - 2
    // = 61 is the last letter's index and the NUL is never picked.
    std::uniform_int_distribution<size_t> letter(0, sizeof kLetters - 2);
    std::string suffix;
    for (int i = 0; i < 6; ++i)
        suffix += kLetters[letter(random)];
    return suffix;
}

} // namespace

Status MakePrivateFolder(std::string& folder) {
    wchar_t base[MAX_PATH + 1];
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, base);
    if (n == 0 || n > MAX_PATH)
        return ErrnoStatus(ErrnoOfSystemError(::GetLastError()), "cannot make a temporary folder");
    const std::string root = Utf8OfWide(std::wstring(base, n));
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string path = root + "tarvo-cli." + RandomSuffix();
        if (::CreateDirectoryW(WidePath(path).c_str(), nullptr)) {
            folder = path;
            return Status::Ok();
        }
        // Only a taken name is worth another suffix; another error would come back at each of the
        // 16 attempts.
        if (::GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    return ErrnoStatus(ErrnoOfSystemError(::GetLastError()), "cannot make a temporary folder");
}

int CreateNewFile(const std::string& path) {
    // _O_EXCL makes an existing file an error rather than overwriting it, which CreateScriptCopy
    // relies on to notice a taken name.
    return ::_wopen(WidePath(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                    _S_IREAD | _S_IWRITE);
}

int CreateScriptCopy(std::string& path) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        path = ".tarvo-stdin-" + RandomSuffix() + ".txt";
        const int fd = CreateNewFile(path);
        // Returns a descriptor or a lasting error at once; only EEXIST goes round again.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

std::FILE* OpenForReading(const std::string& path) {
    return ::_wfopen(WidePath(path).c_str(), L"rb");
}

void RemoveFileAndFolder(const std::string& folder, const std::string& path) {
    std::error_code ec;
    if (!path.empty())
        std::filesystem::remove(std::filesystem::path(WidePath(path)), ec);
    if (!folder.empty())
        std::filesystem::remove_all(std::filesystem::path(WidePath(folder)), ec);
}

void UseBinaryMode(int fd) {
    (void)::_setmode(fd, _O_BINARY);
}
