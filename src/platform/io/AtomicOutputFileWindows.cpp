#include "platform/io/AtomicOutputFile.h"

#include "platform/io/Interrupt.h"
#include "platform/io/OutputError.h"
#include "platform/io/OutputFileNames.h"
#include "platform/io/WidePath.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <random>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>
#include <windows.h>

// The file on Windows: the temporary is opened without delete sharing, so that while a save has it
// open no other save can remove it as stale; the lock is a byte range of the lock file, taken with
// LockFileEx. The rename writes through to the disk. Links are not resolved (a target is replaced
// as named), so the refusal of another user's link in a shared sticky folder has nothing to guard
// here: such folders are a POSIX notion, and who may replace a file is the folder's access list's
// to say.

namespace {

// How often a save waiting for another one's lock looks again, and for an interrupt.
constexpr DWORD kLockPollMs = 20;

constexpr char kSuffixLetters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

int LastErrno() {
    return ErrnoOfSystemError(::GetLastError());
}

// Removes the temporary files that a killed save left behind: files named the prefix and a
// temporary suffix (with hashed, the prefix, a name's hash, "-" and the suffix: the files of a
// set). A running save holds its temporary open without delete sharing, so its file refuses to go.
void RemoveStaleTemporaries(const std::string& folder, const std::string& prefix, bool hashed = false) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(WidePath(folder + "/" + prefix + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = Utf8OfWide(found.cFileName);
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
            continue;
        std::string_view rest = std::string_view(name).substr(prefix.size());
        if (hashed) {
            if (rest.size() < 17 || !IsHexName(rest.substr(0, 16)) || rest[16] != '-')
                continue;
            rest.remove_prefix(17);
        }
        if (!IsTempSuffix(rest))
            continue;
        (void)::DeleteFileW(WidePath(folder + "/" + name).c_str());
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

// Opens the lock file without following a link, and refuses anything but a regular file
// (INVALID_HANDLE_VALUE and error -1).
HANDLE OpenLockFile(const std::wstring& path, DWORD disposition, int& error) {
    const HANDLE file = ::CreateFileW(
        path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, disposition, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        // A folder does not open as a file.
        error = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                    ? -1
                    : ErrnoOfSystemError(code);
        ::SetLastError(code);
        return INVALID_HANDLE_VALUE;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        ::CloseHandle(file);
        error = -1;
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

// Whether the file is still named: a holder that let go of the lock deletes the lock file, and one
// deleted while we waited for it guards nothing.
bool IsDeletePending(HANDLE file) {
    FILE_STANDARD_INFO info{};
    return ::GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info) && info.DeletePending;
}

// Removes the lock files of the names that no running save holds. A save that opened one just
// before it goes finds it deleted once it has the lock, and takes a new one.
void RemoveStaleLocks(const std::string& folder, const std::unordered_set<std::string>& names) {
    for (const std::string& name : names) {
        const std::wstring path = WidePath(folder + "/" + name);
        int error = 0;
        const HANDLE file = OpenLockFile(path, OPEN_EXISTING, error);
        if (file == INVALID_HANDLE_VALUE)
            continue;
        OVERLAPPED at{};
        if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) &&
            !IsDeletePending(file))
            (void)::DeleteFileW(path.c_str());
        ::CloseHandle(file);
    }
}

// Creates the temporary file under a new name; the handle, or INVALID_HANDLE_VALUE and the errno.
HANDLE CreateTemporary(std::string& path, const std::string& stem, int& error) {
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<size_t> letter(0, sizeof kSuffixLetters - 2);
    for (int attempt = 0; attempt < 16; ++attempt) {
        path = stem;
        for (size_t i = 0; i < kTempSuffixLength; ++i)
            path += kSuffixLetters[letter(random)];
        const HANDLE file =
            ::CreateFileW(WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            return file;
        const DWORD code = ::GetLastError();
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
            error = ErrnoOfSystemError(code);
            return INVALID_HANDLE_VALUE;
        }
    }
    error = EEXIST;
    return INVALID_HANDLE_VALUE;
}

bool CopyInto(const std::string& source, std::FILE* out, int& error) {
    std::FILE* in = ::_wfopen(WidePath(source).c_str(), L"rb");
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

// Refuses what may not be replaced: a folder or device, and a file with the read-only attribute.
OutputError MayReplace(const std::string& target, bool& exists, bool& folder) {
    const DWORD attributes = ::GetFileAttributesW(WidePath(target).c_str());
    exists = attributes != INVALID_FILE_ATTRIBUTES;
    folder = exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!exists)
        return OutputError::None;
    if (folder || (attributes & FILE_ATTRIBUTE_DEVICE) != 0)
        return OutputError::NotAFile;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return OutputError::ReadOnlyFile;
    return OutputError::None;
}

// Why a write failed. Some runtimes give a full disk as EINVAL: a failure while the volume has
// no room for what was written is taken for a full disk.
int WriteErrno(const std::string& folder, size_t count) {
    const int error = errno;
    if (error != EINVAL && error != 0)
        return error;
    ULARGE_INTEGER available{};
    if (::GetDiskFreeSpaceExW(WidePath(folder).c_str(), &available, nullptr, nullptr) &&
        available.QuadPart < count + (uint64_t(1) << 16))
        return ENOSPC;
    return error != 0 ? error : EIO;
}

HANDLE HandleOf(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

} // namespace

bool AtomicOutputFile::HasSetRecord(const std::string& target) {
    AtomicOutputFile file;
    file.m_target = target;
    return ::GetFileAttributesW(WidePath(file.SetRecordPath()).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void AtomicOutputFile::RemoveStaleSetTemporaries(const std::string& folder, const std::string& tag,
                                                 const std::vector<std::string>& members) {
    RemoveStaleTemporaries(folder, kOutputFilePrefix + tag + "-", true);
    RemoveStaleTemporaries(folder, kOutputFilePrefix + tag + ".set-");
    std::unordered_set<std::string> locks;
    for (const std::string& name : members)
        locks.insert(kOutputFilePrefix + NameHash(name) + ".lock");
    RemoveStaleLocks(folder, locks);
}

bool AtomicOutputFile::LockAs(const std::string& target, bool wait) {
    Abort();
    m_reason = OutputError::None;
    m_error = 0;
    m_problem.clear();
    m_requested = target;
    m_target = target;
    m_lockPath = FolderOfPath(m_target) + "/" + kOutputFilePrefix + NameHash(BaseOfPath(m_target)) + ".lock";
    const std::wstring lockPath = WidePath(m_lockPath);
    bool told = false;
    for (int reopen = 0;; ++reopen) {
        int error = 0;
        const HANDLE file = OpenLockFile(lockPath, OPEN_ALWAYS, error);
        if (file == INVALID_HANDLE_VALUE) {
            if (error < 0) {
                m_problem = m_lockPath;
                Note(OutputError::BadLockFile);
                break;
            }
            // A lock file being deleted refuses to open for a moment.
            if (::GetLastError() == ERROR_ACCESS_DENIED && reopen < 50 && !Interrupted()) {
                ::Sleep(kLockPollMs);
                continue;
            }
            NoteErrno(error);
            break;
        }
        bool locked = false;
        for (;;) {
            OVERLAPPED at{};
            if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
                locked = true;
                break;
            }
            if (!wait || Interrupted())
                break;
            // The system names no holder of a byte-range lock, so the notice names none.
            if (!told && s_lockWaitNotice) {
                told = true;
                s_lockWaitNotice("waiting for another save of " + target + " to end");
            }
            ::Sleep(kLockPollMs);
        }
        if (!locked) {
            ::CloseHandle(file);
            Note(Interrupted() ? OutputError::Interrupted : OutputError::Busy);
            break;
        }
        if (IsDeletePending(file)) {
            ::CloseHandle(file);
            continue;
        }
        m_lockFd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR);
        if (m_lockFd < 0) {
            ::CloseHandle(file);
            Note(OutputError::Other);
            break;
        }
        return true;
    }
    m_requested.clear();
    m_target.clear();
    m_lockPath.clear();
    return false;
}

void AtomicOutputFile::Unlock() {
    if (m_lockFd >= 0) {
        ::DeleteFileW(WidePath(m_lockPath).c_str());
        ::_close(m_lockFd);
        m_lockFd = -1;
    }
    m_lockPath.clear();
}

Status AtomicOutputFile::Begin(const std::string& target, bool copyExisting) {
    const bool member = !m_setTag.empty();
    if (m_lockFd >= 0 && m_requested == target && !m_file && m_temp.empty()) {
        m_failed = false;
    } else if (!Lock(target)) {
        // A refused lock file names itself.
        if (m_reason == OutputError::Busy || m_reason == OutputError::Interrupted || !m_problem.empty())
            return FailureStatus();
        return FailureStatus("cannot create a file in " + FolderOfPath(target));
    }
    if (Interrupted()) {
        Note(OutputError::Interrupted);
        Abort();
        return FailureStatus();
    }
    bool exists = false;
    bool folder = false;
    if (const OutputError refusal = MayReplace(m_target, exists, folder); refusal != OutputError::None) {
        Note(refusal);
        Abort();
        if (folder)
            return Status(StatusCode::IsFolder, "the target is a folder");
        return FailureStatus();
    }
    const std::string folderPath = FolderOfPath(m_target);
    const std::string prefix = member
                                   ? kOutputFilePrefix + m_setTag + "-" + NameHash(BaseOfPath(m_target)) + "-"
                                   : kOutputFilePrefix + NameHash(BaseOfPath(m_target)) + "-";
    // A set's temporaries are its own to sweep: those finished before this one are not stale.
    if (!member)
        RemoveStaleTemporaries(folderPath, prefix);
    std::string path;
    int error = 0;
    const HANDLE file = CreateTemporary(path, folderPath + "/" + prefix, error);
    if (file == INVALID_HANDLE_VALUE) {
        NoteErrno(error);
        Abort();
        return FailureStatus("cannot create a file in " + folderPath);
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_BINARY);
    m_file = fd >= 0 ? ::_fdopen(fd, "w+b") : nullptr;
    if (!m_file) {
        NoteErrno(ENOMEM);
        if (fd >= 0)
            ::_close(fd);
        else
            ::CloseHandle(file);
        ::DeleteFileW(WidePath(path).c_str());
        Abort();
        return FailureStatus("cannot create a file in " + folderPath);
    }
    m_unsynced = 0;
    m_temp = path;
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
    return Status::Ok();
}

bool AtomicOutputFile::Write(const void* data, size_t count) {
    if (!m_file || m_failed)
        return false;
    if (Interrupted()) {
        Note(OutputError::Interrupted);
        m_failed = true;
    } else if (count && std::fwrite(data, 1, count, m_file) != count) {
        NoteErrno(WriteErrno(FolderOfPath(m_temp), count));
        m_failed = true;
    }
    return !m_failed;
}

bool AtomicOutputFile::Seek(uint64_t offset) {
    if (!m_file || m_failed)
        return false;
    if (::_fseeki64(m_file, int64_t(offset), SEEK_SET) != 0) {
        NoteErrno(errno);
        m_failed = true;
    }
    return !m_failed;
}

uint64_t AtomicOutputFile::Tell() const {
    if (!m_file)
        return 0;
    const int64_t pos = ::_ftelli64(m_file);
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
    if (ok && std::fflush(m_file) != 0) {
        NoteErrno(errno);
        ok = false;
    }
    if (ok && !::FlushFileBuffers(HandleOf(::_fileno(m_file)))) {
        NoteErrno(LastErrno());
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

Status AtomicOutputFile::RenameFinished() {
    if (!m_finished)
        return Status(StatusCode::WriteFailed, "the file was not finished");
    EndLettingGo();
    const bool ok = ::MoveFileExW(WidePath(m_temp).c_str(), WidePath(m_target).c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok) {
        NoteErrno(LastErrno());
        ::DeleteFileW(WidePath(m_temp).c_str());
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
        ::DeleteFileW(WidePath(m_temp).c_str());
        m_temp.clear();
    }
    m_finished = false;
    Unlock();
    m_requested.clear();
}
