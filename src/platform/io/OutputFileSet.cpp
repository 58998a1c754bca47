/*
 * Replaces several files as one unit by way of a record of the pending renames. Anchor ties the
 * set to the last file's tag, Add hands out files that join that tag, and Commit writes the
 * record, renames the members in order, then the last file, and deletes the record. The record is
 * a header line followed by pairs of NUL-terminated paths, temporary then target. RollForward
 * parses that same layout and repeats the renames whose temporaries still exist, so the two must
 * change together. Anchor has to come before Add, as files added earlier get no tag.
 */
#include "platform/io/OutputFileSet.h"

#include "platform/io/Interrupt.h"
#include "platform/io/OutputError.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// RollForward compares the header whole: a record that starts otherwise has none of its pairs
// followed, and is deleted all the same.
constexpr char kRecordHeader[] = "tarvo set 1\n";
constexpr off_t kMaxRecordBytes = off_t(64) << 20;

// The result has no trailing slash except for the root: "a/b" gives "a", "b" gives "." and "/b"
// gives "/". Anchor and RollForward compare these strings directly.
std::string FolderPart(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".")
           : slash == 0               ? std::string("/")
                                      : path.substr(0, slash);
}

// The record outlives the working folder of the save that wrote it.
std::string Absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/')
        return path;
    // Given null, getcwd allocates the buffer itself, hence the free below. If it fails, the path
    // stays relative.
    char* here = ::getcwd(nullptr, 0);
    if (!here)
        return path;
    std::string absolute = std::string(here) + "/" + path;
    std::free(here);
    return absolute;
}

// Syncing a file does not make its folder entry durable, so the folder is synced too. This is best
// effort: a failure is not reported.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero bytes written counts as a failure, so the loop cannot spin without progress.
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// The record complete on disk under its own name, or nothing.
Status WriteRecord(const std::string& path, const std::string& text) {
    // The temporary lies in the record's own folder, so the rename below stays within one file
    // system and the name appears in one step.
    std::string temp = path + "-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        const int error = errno;
        NoteOutputErrno(error);
        return OutputErrorStatus(OutputErrorOfErrno(error), error, "cannot record the renames of the set");
    }
    bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
    // Kept before close and unlink, which may overwrite errno.
    int error = errno;
    ::close(fd);
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        error = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        NoteOutputErrno(error);
        return OutputErrorStatus(OutputErrorOfErrno(error), error, "cannot record the renames of the set");
    }
    // The record's name has to reach the disk before the first target is renamed, or a crash could
    // leave half a set with nothing to complete it from.
    SyncFolder(FolderPart(path));
    return Status::Ok();
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Why the renames stopped, and which files they had replaced by then.
Status PartWay(const Status& failure, const std::string& target, const std::vector<std::string>& renamed,
               const std::string& last) {
    // With a.png and b.png renamed and c.png failing, the message reads "c.png: reason; 2 new
    // files (a.png to b.png) replaced the old, the others and doc.txt are as they were".
    std::string message = target + ": " + failure.Message() + "; ";
    if (renamed.empty()) {
        message += "no file was replaced";
    } else {
        message += std::to_string(renamed.size()) + " new file" + (renamed.size() > 1 ? "s" : "") + " (" +
                   BaseName(renamed.front());
        if (renamed.size() > 1)
            message += " to " + BaseName(renamed.back());
        message += ") replaced the old";
    }
    message += ", the others and " + BaseName(last) + " are as they were";
    return Status(failure.Code(), std::move(message));
}

} // namespace

void OutputFileSet::Anchor(const AtomicOutputFile& last, const std::string& folder,
                           const std::vector<std::string>& names) {
    m_tag = last.SetTag();
    const std::string lastFolder = FolderPart(last.Target());
    std::string others = folder.empty() ? std::string(".") : folder;
    // One trailing slash is dropped so that "pics/" equals the "pics" that FolderPart gives; "/"
    // alone is kept.
    if (others.size() > 1 && others.back() == '/')
        others.pop_back();
    // The names go only with the folder of the others. When both folders are the same, this one
    // pass covers both.
    AtomicOutputFile::RemoveStaleSetTemporaries(lastFolder, m_tag,
                                                others == lastFolder ? names : std::vector<std::string>{});
    if (others != lastFolder)
        AtomicOutputFile::RemoveStaleSetTemporaries(others, m_tag, names);
}

// m_targets and m_files run parallel by index, so both are erased and appended together. A target
// added again moves to the end of the rename order. The returned reference survives further
// additions, as each file has its own allocation, but ends when its target is added again or the
// set is committed or aborted.
AtomicOutputFile& OutputFileSet::Add(const std::string& target) {
    for (size_t i = 0; i < m_targets.size(); ++i) {
        if (m_targets[i] == target) {
            m_targets.erase(m_targets.begin() + ptrdiff_t(i));
            m_files.erase(m_files.begin() + ptrdiff_t(i));
            break;
        }
    }
    m_targets.push_back(target);
    m_files.push_back(std::make_unique<AtomicOutputFile>());
    if (!m_tag.empty())
        m_files.back()->JoinSet(m_tag);
    return *m_files.back();
}

Status OutputFileSet::Commit(AtomicOutputFile& last) {
    Status status;
    std::string record = kRecordHeader;
    for (const auto& file : m_files) {
        if (!file->IsFinished()) {
            status = Status(StatusCode::WriteFailed, "a file of the set was not finished");
            break;
        }
        // NUL cannot occur in a path, so it separates names without escaping. It is appended as a
        // char, since a "\0" literal would add nothing.
        record += Absolute(file->TemporaryPath()) + '\0' + Absolute(file->Target()) + '\0';
    }
    if (status && !last.IsFinished())
        status = Status(StatusCode::WriteFailed, "the file was not finished");
    // This is the last point where an interrupt stops the save; no target has been touched yet.
    if (status && Interrupted()) {
        NoteOutputError(OutputError::Interrupted);
        status = OutputErrorStatus(OutputError::Interrupted, 0);
    }
    record += Absolute(last.TemporaryPath()) + '\0' + Absolute(last.Target()) + '\0';
    const std::string recordPath = last.SetRecordPath();
    if (status)
        status = WriteRecord(recordPath, record);
    if (!status) {
        Abort();
        last.Abort();
        return status;
    }
    // From here on the renames go to their end whatever comes: the record completes them after a
    // kill.
    std::vector<std::string> renamed;
    for (const auto& file : m_files) {
        const std::string target = file->Target();
        if (Status failed = file->RenameFinished(); !failed) {
            status = PartWay(failed, target, renamed, last.Target());
            break;
        }
        renamed.push_back(target);
    }
    // The last file names the others, so it is replaced only once each of them is in place.
    if (status) {
        const std::string target = last.Target();
        if (Status failed = last.RenameFinished(); !failed)
            status = PartWay(failed, target, renamed, target);
    } else {
        last.Abort();
    }
    ::unlink(recordPath.c_str());
    SyncFolder(FolderPart(recordPath));
    Abort();
    return status;
}

void OutputFileSet::Abort() {
    m_files.clear();
    m_targets.clear();
}

Status OutputFileSet::RollForward(const AtomicOutputFile& last) {
    const std::string recordPath = last.SetRecordPath();
    const int fd = ::open(recordPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? Status::Ok() : ErrnoStatus(errno, recordPath);
    struct stat st {};
    std::string text;
    // Only a record of this user's own is followed.
    const bool own = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                     st.st_size <= kMaxRecordBytes;
    if (own) {
        text.resize(size_t(st.st_size));
        // A short read leaves a shortened text, and the loop below stops at the first incomplete
        // pair.
        const ssize_t n = ::pread(fd, text.data(), text.size(), 0);
        text.resize(n > 0 ? size_t(n) : 0);
    }
    ::close(fd);
    if (!own)
        return Status(StatusCode::Refused, recordPath + ": not a record of this user's");
    const std::string prefix = ".tarvo-" + last.SetTag() + "-";
    Status status;
    std::string_view rest(text);
    if (rest.substr(0, sizeof kRecordHeader - 1) == kRecordHeader) {
        rest.remove_prefix(sizeof kRecordHeader - 1);
        for (;;) {
            // For "t1\0a\0", tempEnd is 2 and targetEnd is 4: temp becomes "t1", target "a", and
            // five characters are removed.
            const size_t tempEnd = rest.find('\0');
            const size_t targetEnd =
                tempEnd == std::string_view::npos ? tempEnd : rest.find('\0', tempEnd + 1);
            if (targetEnd == std::string_view::npos)
                break;
            const std::string temp(rest.substr(0, tempEnd));
            const std::string target(rest.substr(tempEnd + 1, targetEnd - tempEnd - 1));
            rest.remove_prefix(targetEnd + 1);
            // A temporary file of this set beside its target, of this user's: anything else stays.
            struct stat file {};
            // A pair renamed before the kill has no temporary any more, so lstat fails and the
            // pair is skipped; that is what lets a half-done set be replayed from the start.
            if (BaseName(temp).compare(0, prefix.size(), prefix) != 0 ||
                FolderPart(temp) != FolderPart(target) || ::lstat(temp.c_str(), &file) != 0 ||
                !S_ISREG(file.st_mode) || file.st_uid != ::geteuid())
                continue;
            // A failed rename does not stop the later ones; the first failure is the one returned.
            if (std::rename(temp.c_str(), target.c_str()) != 0 && status)
                status = ErrnoStatus(errno, target);
        }
    }
    ::unlink(recordPath.c_str());
    SyncFolder(FolderPart(recordPath));
    return status;
}

void RollForwardFileSet(const std::string& path) {
    // Checked first, so that opening a file without a record takes no lock.
    if (!AtomicOutputFile::HasSetRecord(path))
        return;
    AtomicOutputFile last;
    if (last.TryLock(path))
        (void)OutputFileSet::RollForward(last);
    last.Abort();
}
