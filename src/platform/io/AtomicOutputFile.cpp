#include "platform/io/AtomicOutputFile.h"

#include "platform/io/Interrupt.h"
#include "platform/io/OutputError.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <unordered_set>
#include <utility>

namespace {

bool g_waitForLock = false;
AtomicOutputFile::LockWaitNotice g_lockWaitNotice = nullptr;

// Written data is handed to the disk every so many bytes, so that the sync that commits a large
// file finds little left to write.
constexpr uint64_t kWritebackBytes = uint64_t(8) << 20;

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether a link may be followed: in a sticky folder that anyone may write to, only a link of this
// user or of the folder's owner is, as the system's protected-links rule has it. Another user could
// otherwise plant one there that makes the save replace a file of theirs choosing.
bool MayFollow(const std::string& link, const struct stat& st) {
    if (st.st_uid == ::geteuid())
        return true;
    struct stat folder {};
    if (::stat(FolderOf(link).c_str(), &folder) != 0)
        return false;
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared || folder.st_uid == st.st_uid;
}

// The file a path names once its symbolic links are followed; a dangling link gives the path it
// points to, so that the save creates it. Loops and too deep chains give the path as it was. False
// for a link that may not be followed.
bool ResolveLinks(const std::string& path, std::string& resolved) {
    std::string current = path;
    resolved = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            resolved = std::move(current);
            return true;
        }
        if (!MayFollow(current, st))
            return false;
        std::string link(size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
        if (n <= 0 || size_t(n) >= link.size())
            return true;
        link.resize(size_t(n));
        if (link[0] == '/') {
            current = link;
        } else {
            std::string folder = FolderOf(current);
            folder += '/';
            folder += link;
            current = std::move(folder);
        }
    }
    return true;
}

// 64-bit FNV-1a of the target's name, as sixteen hexadecimal digits.
std::string NameHash(const std::string& base) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : base) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    static const char kDigits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, hash >>= 4)
        text[size_t(i)] = kDigits[hash & 15];
    return text;
}

constexpr char kPrefix[] = ".tarvo-";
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

bool IsHexName(std::string_view text) {
    if (text.size() != 16)
        return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// Removes a file that a killed save left behind: regular, owned by us and locked by no running
// save. The lock is taken on what was opened; the name must still be that file when it goes.
void RemoveIfStale(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino)
        ::unlink(path.c_str());
    ::close(fd);
}

// Removes the temporary files that a killed save left behind: files named the prefix and a
// temporary suffix (with hashed, the prefix, a name's hash, "-" and the suffix: the files of a
// set) that are stale. Anything else is left alone.
void RemoveStaleTemporaries(const std::string& folder, const std::string& prefix, bool hashed = false) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string_view rest = name.substr(prefix.size());
        if (hashed) {
            if (rest.size() < 17 || !IsHexName(rest.substr(0, 16)) || rest[16] != '-')
                continue;
            rest.remove_prefix(17);
        }
        if (!IsTempSuffix(rest))
            continue;
        RemoveIfStale(folder + "/" + std::string(name));
    }
    ::closedir(dir);
}

// Removes the stale lock files of the names. A save that opened one just before it goes finds it
// no longer named and takes a new one, as when a holder lets go.
void RemoveStaleLocks(const std::string& folder, const std::unordered_set<std::string>& names) {
    if (names.empty())
        return;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!names.count(name))
            continue;
        std::string path = folder;
        path += '/';
        path += name;
        RemoveIfStale(path);
    }
    ::closedir(dir);
}

// Opens the lock file without following a link and without waiting for a FIFO's other end, and
// refuses anything but a regular file (error -1).
int OpenLockFile(const std::string& path, int& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = errno == ELOOP || errno == EISDIR || errno == ENXIO ? -1 : errno;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = -1;
        return -1;
    }
    return fd;
}

// The process that holds the lock on a file, as the system lists it; 0 when it is not known.
long HolderOf(int fd) {
    struct stat st {};
    std::FILE* locks = std::fopen("/proc/locks", "re");
    if (!locks || ::fstat(fd, &st) != 0) {
        if (locks)
            std::fclose(locks);
        return 0;
    }
    long holder = 0;
    char line[256];
    while (holder == 0 && std::fgets(line, sizeof line, locks)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 08:02:5678 0 EOF"; a request still waiting has "->".
        char kind[16], mode[16], access[16];
        long pid = 0;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(line, "%*d: %15s %15s %15s %ld %x:%x:%llu", kind, mode, access, &pid, &major, &minor,
                        &inode) == 7 &&
            std::string_view(kind) == "FLOCK" && inode == st.st_ino && major == ::major(st.st_dev) &&
            minor == ::minor(st.st_dev))
            holder = pid;
    }
    std::fclose(locks);
    return holder;
}

// Creates the temporary file and holds a lock on it for as long as it is open, so that a save
// starting meanwhile sees it is in use. A file removed as stale before the lock was taken (the
// moment between creating and locking) is given up for a new one.
int CreateLockedTemporary(std::string& pattern, int& error) {
    const std::string model = pattern;
    for (int attempt = 0; attempt < 8; ++attempt) {
        pattern = model;
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            error = errno;
            return -1;
        }
        struct stat st {};
        if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &st) != 0 || st.st_nlink > 0)
            return fd;
        ::close(fd);
    }
    error = EEXIST;
    return -1;
}

bool CopyInto(const std::string& source, std::FILE* out, int& error) {
    std::FILE* in = std::fopen(source.c_str(), "rb");
    if (!in) {
        error = errno;
        return false;
    }
    char buffer[1 << 16];
    bool ok = true;
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        if (Interrupted() || std::fwrite(buffer, 1, n, out) != n) {
            error = Interrupted() ? EINTR : errno;
            ok = false;
            break;
        }
    }
    if (ok && std::ferror(in)) {
        error = EIO;
        ok = false;
    }
    std::fclose(in);
    return ok;
}

// Refuses what may not be replaced: a folder or device, and a file without write permission, as
// opening it for writing would (a file with no write bit at all is read-only for root too).
OutputError MayReplace(const std::string& target, struct stat& st, bool& exists) {
    exists = ::stat(target.c_str(), &st) == 0;
    if (!exists)
        return OutputError::None;
    if (!S_ISREG(st.st_mode))
        return OutputError::NotAFile;
    if ((st.st_mode & 0222) == 0)
        return OutputError::ReadOnlyFile;
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return errno == EACCES || errno == EROFS ? OutputError::ReadOnlyFile : OutputError::Other;
    return OutputError::None;
}

// The old file's mode, and its owner and group where this user may give them.
void TakeOwnership(int fd, bool exists, const struct stat& st) {
    if (exists) {
        if (::fchown(fd, st.st_uid, st.st_gid) != 0)
            (void)::fchown(fd, uid_t(-1), st.st_gid);
        ::fchmod(fd, st.st_mode & 07777);
        return;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
}

} // namespace

void AtomicOutputFile::SetWaitForLock(bool wait) {
    g_waitForLock = wait;
}

void AtomicOutputFile::SetLockWaitNotice(LockWaitNotice notice) {
    g_lockWaitNotice = notice;
}

std::string AtomicOutputFile::SetTag() const {
    return NameHash(BaseOf(m_target));
}

std::string AtomicOutputFile::SetRecordPath() const {
    return FolderOf(m_target) + "/" + kPrefix + SetTag() + ".set";
}

bool AtomicOutputFile::HasSetRecord(const std::string& target) {
    AtomicOutputFile file;
    struct stat st {};
    return ResolveLinks(target, file.m_target) && ::lstat(file.SetRecordPath().c_str(), &st) == 0;
}

void AtomicOutputFile::RemoveStaleSetTemporaries(const std::string& folder, const std::string& tag,
                                                 const std::vector<std::string>& members) {
    RemoveStaleTemporaries(folder, kPrefix + tag + "-", true);
    RemoveStaleTemporaries(folder, kPrefix + tag + ".set-");
    std::unordered_set<std::string> locks;
    for (const std::string& name : members)
        locks.insert(kPrefix + NameHash(name) + ".lock");
    RemoveStaleLocks(folder, locks);
}

void AtomicOutputFile::Note(OutputError reason, int error) {
    if (m_reason == OutputError::None) {
        m_reason = reason;
        m_error = error;
    }
    NoteOutputError(reason);
}

void AtomicOutputFile::NoteErrno(int error) {
    if (error == EINTR)
        return; // a signal: the interrupt notes itself
    Note(OutputErrorOfErrno(error), error);
}

Status AtomicOutputFile::FailureStatus(std::string_view what) const {
    return OutputErrorStatus(m_reason, m_error, what.empty() ? std::string_view(m_problem) : what);
}

Status AtomicOutputFile::WriteStatus() const {
    if (!m_failed)
        return Status::Ok();
    return FailureStatus();
}

bool AtomicOutputFile::Lock(const std::string& target) {
    return LockAs(target, g_waitForLock);
}

bool AtomicOutputFile::TryLock(const std::string& target) {
    return LockAs(target, false);
}

bool AtomicOutputFile::LockAs(const std::string& target, bool wait) {
    Abort();
    m_reason = OutputError::None;
    m_error = 0;
    m_problem.clear();
    m_requested = target;
    if (!ResolveLinks(target, m_target)) {
        m_problem = target;
        Note(OutputError::ForeignLink);
        m_requested.clear();
        m_target.clear();
        return false;
    }
    m_lockPath = FolderOf(m_target) + "/" + kPrefix + NameHash(BaseOf(m_target)) + ".lock";
    bool told = false;
    for (;;) {
        int error = 0;
        const int fd = OpenLockFile(m_lockPath, error);
        if (fd < 0) {
            if (error < 0) {
                m_problem = m_lockPath;
                Note(OutputError::BadLockFile);
            } else {
                NoteErrno(error);
            }
            break;
        }
        int locked = ::flock(fd, LOCK_EX | LOCK_NB);
        if (locked != 0 && errno == EWOULDBLOCK && wait) {
            if (!told && g_lockWaitNotice) {
                told = true;
                std::string message = "waiting for another save of " + target + " to end";
                if (const long holder = HolderOf(fd); holder > 0)
                    message += " (process " + std::to_string(holder) + ")";
                g_lockWaitNotice(message);
            }
            locked = ::flock(fd, LOCK_EX);
        }
        if (locked != 0) {
            error = errno;
            ::close(fd);
            if (error == EINTR && !Interrupted())
                continue;
            Note(error == EWOULDBLOCK ? OutputError::Busy
                 : error == EINTR     ? OutputError::Interrupted
                                      : OutputError::Other,
                 error);
            break;
        }
        // The holder before us removes the lock file as it lets go: ours must still be the named one.
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && ::lstat(m_lockPath.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            m_lockFd = fd;
            return true;
        }
        ::close(fd);
    }
    m_requested.clear();
    m_target.clear();
    m_lockPath.clear();
    return false;
}

void AtomicOutputFile::Unlock() {
    if (m_lockFd >= 0) {
        ::unlink(m_lockPath.c_str());
        ::close(m_lockFd);
        m_lockFd = -1;
    }
    m_lockPath.clear();
}

Status AtomicOutputFile::Begin(const std::string& target, bool copyExisting) {
    const bool member = !m_setTag.empty();
    if (m_lockFd >= 0 && m_requested == target && !m_file && m_temp.empty()) {
        m_failed = false;
    } else if (!Lock(target)) {
        // A refused link or lock file names itself.
        if (m_reason == OutputError::Busy || m_reason == OutputError::Interrupted || !m_problem.empty())
            return FailureStatus();
        std::string resolved;
        (void)ResolveLinks(target, resolved);
        return FailureStatus("cannot create a file in " + FolderOf(resolved));
    }
    if (Interrupted()) {
        Note(OutputError::Interrupted);
        Abort();
        return FailureStatus();
    }
    struct stat st {};
    bool exists = false;
    if (const OutputError refusal = MayReplace(m_target, st, exists); refusal != OutputError::None) {
        Note(refusal);
        Abort();
        if (refusal == OutputError::NotAFile && S_ISDIR(st.st_mode))
            return Status(StatusCode::IsFolder, "the target is a folder");
        return FailureStatus();
    }
    const std::string folder = FolderOf(m_target);
    const std::string prefix = member ? kPrefix + m_setTag + "-" + NameHash(BaseOf(m_target)) + "-"
                                      : kPrefix + NameHash(BaseOf(m_target)) + "-";
    // A set's temporaries are its own to sweep: those finished before this one are not stale.
    if (!member)
        RemoveStaleTemporaries(folder, prefix);
    std::string pattern = folder + "/" + prefix + std::string(kTempSuffixLength, 'X');
    int error = 0;
    const int fd = CreateLockedTemporary(pattern, error);
    if (fd < 0) {
        NoteErrno(error);
        Abort();
        return FailureStatus("cannot create a file in " + folder);
    }
    TakeOwnership(fd, exists, st);
    m_file = ::fdopen(fd, "w+b");
    m_unsynced = 0;
    if (!m_file) {
        NoteErrno(errno);
        ::close(fd);
        ::unlink(pattern.c_str());
        Abort();
        return FailureStatus("cannot create a file in " + folder);
    }
    m_temp = pattern;
    m_failed = false;
    m_finished = false;
    if (copyExisting && !CopyInto(m_target, m_file, error)) {
        if (error == EINTR)
            Note(OutputError::Interrupted);
        else
            NoteErrno(error);
        Abort();
        return FailureStatus("cannot copy the existing file");
    }
    if (exists && !copyExisting)
        StartLettingGo(st);
    return Status::Ok();
}

void AtomicOutputFile::StartLettingGo(const struct stat& replaced) {
    // Below this the thread costs about what it saves.
    constexpr off_t kLetGoBytes = off_t(8) << 20;
    EndLettingGo();
    if (!S_ISREG(replaced.st_mode) || replaced.st_size < kLetGoBytes)
        return;
    try {
        m_lettingGo = std::thread([target = m_target] {
            const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return;
            // Pages not yet on the disk are written, not dropped.
            (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        });
    } catch (...) {
        // Without the thread the rename lets them go.
    }
}

void AtomicOutputFile::EndLettingGo() {
    if (m_lettingGo.joinable())
        m_lettingGo.join();
}

bool AtomicOutputFile::Write(const void* data, size_t count) {
    if (!m_file || m_failed)
        return false;
    if (Interrupted()) {
        Note(OutputError::Interrupted);
        m_failed = true;
    } else if (count && std::fwrite(data, 1, count, m_file) != count) {
        NoteErrno(errno);
        m_failed = true;
    } else if ((m_unsynced += count) >= kWritebackBytes) {
        m_unsynced = 0;
        if (std::fflush(m_file) != 0) {
            NoteErrno(errno);
            m_failed = true;
        }
#if defined(__linux__)
        // Starts the writing without waiting for it; the sync at the end reports any failure.
        else
            (void)::sync_file_range(::fileno(m_file), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    }
    return !m_failed;
}

bool AtomicOutputFile::Seek(uint64_t offset) {
    if (!m_file || m_failed)
        return false;
    if (::fseeko(m_file, off_t(offset), SEEK_SET) != 0) {
        NoteErrno(errno);
        m_failed = true;
    }
    return !m_failed;
}

uint64_t AtomicOutputFile::Tell() const {
    if (!m_file)
        return 0;
    const off_t pos = ::ftello(m_file);
    return pos < 0 ? 0 : uint64_t(pos);
}

bool AtomicOutputFile::Complete() {
    if (!m_file)
        return m_finished;
    bool ok = !m_failed;
    if (ok && Interrupted()) {
        Note(OutputError::Interrupted);
        ok = false;
    }
    if (ok && (std::fflush(m_file) != 0 || ::fsync(::fileno(m_file)) != 0)) {
        NoteErrno(errno);
        ok = false;
    }
    std::fclose(m_file);
    m_file = nullptr;
    if (!ok) {
        Abort();
        return false;
    }
    m_finished = true;
    return true;
}

Status AtomicOutputFile::Finish(bool keepLock) {
    if (!m_file)
        return Status(StatusCode::WriteFailed, "the file was not started");
    if (!Complete())
        return FailureStatus();
    if (!keepLock)
        Unlock();
    return Status::Ok();
}

Status AtomicOutputFile::Commit() {
    if (!m_file && !m_finished)
        return m_reason != OutputError::None ? FailureStatus()
                                             : Status(StatusCode::WriteFailed, "the file was not started");
    if (!Complete())
        return FailureStatus();
    EndLettingGo();
    if (Interrupted()) {
        Note(OutputError::Interrupted);
        Abort();
        return FailureStatus();
    }
    if (std::uncaught_exceptions() > 0) {
        // Destroyed while a failure unwinds the program (memory ran out where nothing checked it):
        // what was written may be incomplete.
        Note(OutputError::OutOfMemory);
        Abort();
        return FailureStatus();
    }
    return RenameFinished();
}

Status AtomicOutputFile::RenameFinished() {
    if (!m_finished)
        return Status(StatusCode::WriteFailed, "the file was not finished");
    EndLettingGo();
    const bool ok = std::rename(m_temp.c_str(), m_target.c_str()) == 0;
    if (!ok) {
        NoteErrno(errno);
        ::unlink(m_temp.c_str());
    }
    m_temp.clear();
    m_finished = false;
    Unlock();
    m_requested.clear();
    return ok ? Status::Ok() : FailureStatus();
}

void AtomicOutputFile::Abort() {
    EndLettingGo();
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
    m_finished = false;
    Unlock();
    m_requested.clear();
}
