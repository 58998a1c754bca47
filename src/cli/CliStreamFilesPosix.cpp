/*
 * Makes, opens and removes the streams' temporary copies with POSIX calls, leaving unique names to
 * mkdtemp and mkstemps.
 */
#include "cli/CliStreamFiles.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

Status MakePrivateFolder(std::string& folder) {
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp overwrites the six X's in place, so the
    // pattern must be a writable string.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarvo-cli.XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return ErrnoStatus(errno, "cannot make a temporary folder");
    folder = pattern;
    return Status::Ok();
}

int CreateNewFile(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

int CreateScriptCopy(std::string& path) {
    path = ".tarvo-stdin-XXXXXX.txt";
    // The 4 is the length of ".txt", which stays after the X's.
    return ::mkstemps(path.data(), 4);
}

std::FILE* OpenForReading(const std::string& path) {
    return std::fopen(path.c_str(), "rb");
}

void RemoveFileAndFolder(const std::string& folder, const std::string& path) {
    std::error_code ec;
    if (!path.empty())
        std::filesystem::remove(path, ec);
    if (!folder.empty())
        std::filesystem::remove_all(folder, ec);
}

void UseBinaryMode(int) {}
