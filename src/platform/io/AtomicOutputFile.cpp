#include "platform/io/AtomicOutputFile.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

mode_t NewFileMode(const std::string& target) {
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0)
        return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

constexpr char kTempInfix[] = ".tmp-";
constexpr size_t kTempSuffixLength = 6; // the letters mkstemp puts in place of XXXXXX

bool IsTempSuffix(std::string_view suffix) {
    if (suffix.size() != kTempSuffixLength)
        return false;
    for (char c : suffix) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

// Removes the temporary files of this target that a killed save left behind: files of exactly our
// pattern, regular, owned by us and locked by no running save. Anything else is left alone.
void RemoveStaleTemporaries(const std::string& folder, const std::string& base) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    const std::string prefix = "." + base + kTempInfix;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            !IsTempSuffix(name.substr(prefix.size())))
            continue;
        const std::string path = folder + "/" + std::string(name);
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held {};
        struct stat named {};
        // The lock is taken on what was opened; the name must still be that file when it goes.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

// Creates the temporary file and holds a lock on it for as long as it is open, so that a save
// starting meanwhile sees it is in use. A file removed as stale before the lock was taken (the
// moment between creating and locking) is given up for a new one.
int CreateLockedTemporary(std::string& pattern) {
    const std::string model = pattern;
    for (int attempt = 0; attempt < 8; ++attempt) {
        pattern = model;
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            return -1;
        struct stat st {};
        if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &st) != 0 || st.st_nlink > 0)
            return fd;
        ::close(fd);
    }
    return -1;
}

bool CopyInto(const std::string& source, std::FILE* out) {
    std::FILE* in = std::fopen(source.c_str(), "rb");
    if (!in)
        return false;
    char buffer[1 << 16];
    bool ok = true;
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        if (std::fwrite(buffer, 1, n, out) != n) {
            ok = false;
            break;
        }
    }
    ok = ok && !std::ferror(in);
    std::fclose(in);
    return ok;
}

} // namespace

Status AtomicOutputFile::Begin(const std::string& target, bool copyExisting) {
    Abort();
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return S_ISDIR(st.st_mode) ? Status(StatusCode::IsFolder, "the target is a folder")
                                   : Status(StatusCode::NoAccess, "the target is not a regular file");
    const std::string& name = target;
    const size_t slash = name.find_last_of('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    const std::string folder = FolderOf(target);
    RemoveStaleTemporaries(folder, base);
    std::string pattern = folder + "/." + base + kTempInfix + std::string(kTempSuffixLength, 'X');
    const int fd = CreateLockedTemporary(pattern);
    if (fd < 0)
        return ErrnoStatus(errno, "cannot create a file in " + folder);
    ::fchmod(fd, NewFileMode(target));
    m_file = ::fdopen(fd, "w+b");
    if (!m_file) {
        const int error = errno;
        ::close(fd);
        ::unlink(pattern.c_str());
        return ErrnoStatus(error, "cannot create a file in " + folder);
    }
    m_target = target;
    m_temp = pattern;
    m_failed = false;
    m_error = 0;
    if (copyExisting && !CopyInto(target, m_file)) {
        const int error = errno;
        Abort();
        return ErrnoStatus(error, "cannot copy the existing file");
    }
    return Status::Ok();
}

bool AtomicOutputFile::Write(const void* data, size_t count) {
    if (!m_file || m_failed)
        return false;
    if (count && std::fwrite(data, 1, count, m_file) != count) {
        m_failed = true;
        m_error = errno;
    }
    return !m_failed;
}

bool AtomicOutputFile::Seek(uint64_t offset) {
    if (!m_file || m_failed)
        return false;
    if (::fseeko(m_file, off_t(offset), SEEK_SET) != 0) {
        m_failed = true;
        m_error = errno;
    }
    return !m_failed;
}

uint64_t AtomicOutputFile::Tell() const {
    if (!m_file)
        return 0;
    const off_t pos = ::ftello(m_file);
    return pos < 0 ? 0 : uint64_t(pos);
}

Status AtomicOutputFile::WriteStatus() const {
    if (!m_failed)
        return Status::Ok();
    return ErrnoStatus(m_error != 0 ? m_error : EIO, "cannot write the file");
}

Status AtomicOutputFile::Commit() {
    if (!m_file)
        return Status(StatusCode::WriteFailed, "the file was not started");
    // Renamed while still open and locked, so that no other save takes it for a stale one.
    Status status = WriteStatus();
    if (status && (std::fflush(m_file) != 0 || ::fsync(::fileno(m_file)) != 0))
        status = ErrnoStatus(errno, "cannot write the file");
    if (status && std::rename(m_temp.c_str(), m_target.c_str()) != 0)
        status = ErrnoStatus(errno, "cannot rename the finished file over the target");
    if (!status)
        ::unlink(m_temp.c_str());
    std::fclose(m_file);
    m_file = nullptr;
    m_temp.clear();
    return status;
}

void AtomicOutputFile::Abort() {
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}
