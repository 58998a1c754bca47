/*
 * Carries out the record's file operations with POSIX calls. WriteWholeFile goes through a
 * temporary, an fsync and a rename, while ReadOwnFile checks and reads a file through one
 * descriptor. The functions share no state, and those with an error parameter return the errno
 * value through it.
 */
#include "platform/io/SetRecordFiles.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

std::string AbsolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/')
        return path;
    // The buffer comes from getcwd's own allocation and is released with free.
    char* here = ::getcwd(nullptr, 0);
    if (!here)
        return path;
    std::string absolute = std::string(here) + "/" + path;
    std::free(here);
    return absolute;
}

void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

bool WriteWholeFile(const std::string& path, const std::string& text, int& error) {
    std::string temp = path + "-XXXXXX";
    // mkstemp writes the chosen letters over the X's in place, so temp holds the real name from
    // here on.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = errno;
        return false;
    }
    bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
    // Taken before close can overwrite errno. After a success the value is a leftover, so error
    // means something only when the result is false.
    error = errno;
    ::close(fd);
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        error = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

OwnFileRead ReadOwnFile(const std::string& path, size_t maxBytes, std::string& text, int& error) {
    // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps it from waiting on a FIFO
    // before fstat can rule it out.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return errno == ENOENT ? OwnFileRead::Missing : OwnFileRead::Failed;
    }
    struct stat st {};
    // fstat on the descriptor tests the very file that is read, even if the path is renamed
    // meanwhile.
    const bool own = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                     uint64_t(st.st_size) <= maxBytes;
    if (own) {
        text.resize(size_t(st.st_size));
        const ssize_t n = ::pread(fd, text.data(), text.size(), 0);
        text.resize(n > 0 ? size_t(n) : 0);
    }
    ::close(fd);
    return own ? OwnFileRead::Read : OwnFileRead::NotOwn;
}

bool IsOwnRegularFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

bool RenameOver(const std::string& from, const std::string& to, int& error) {
    if (std::rename(from.c_str(), to.c_str()) == 0)
        return true;
    error = errno;
    return false;
}

void RemoveFile(const std::string& path) {
    ::unlink(path.c_str());
}
