#include "platform/io/OutputFileSet.h"

#include "platform/io/Interrupt.h"
#include "platform/io/OutputError.h"
#include "platform/io/OutputFileNames.h"

#include "platform/io/SetRecordFiles.h"

#include <string_view>
#include <utility>

namespace {

constexpr char kRecordHeader[] = "tarvo set 1\n";
constexpr size_t kMaxRecordBytes = size_t(64) << 20;

// The record complete on disk under its own name, or nothing.
Status WriteRecord(const std::string& path, const std::string& text) {
    int error = 0;
    if (!WriteWholeFile(path, text, error)) {
        NoteOutputErrno(error);
        return OutputErrorStatus(OutputErrorOfErrno(error), error, "cannot record the renames of the set");
    }
    SyncFolder(FolderOfPath(path));
    return Status::Ok();
}

// Why the renames stopped, and which files they had replaced by then.
Status PartWay(const Status& failure, const std::string& target, const std::vector<std::string>& renamed,
               const std::string& last) {
    std::string message = target + ": " + failure.Message() + "; ";
    if (renamed.empty()) {
        message += "no file was replaced";
    } else {
        message += std::to_string(renamed.size()) + " new file" + (renamed.size() > 1 ? "s" : "") + " (" +
                   BaseOfPath(renamed.front());
        if (renamed.size() > 1)
            message += " to " + BaseOfPath(renamed.back());
        message += ") replaced the old";
    }
    message += ", the others and " + BaseOfPath(last) + " are as they were";
    return Status(failure.Code(), std::move(message));
}

} // namespace

void OutputFileSet::Anchor(const AtomicOutputFile& last, const std::string& folder,
                           const std::vector<std::string>& names) {
    m_tag = last.SetTag();
    const std::string lastFolder = FolderOfPath(last.Target());
    std::string others = folder.empty() ? std::string(".") : folder;
    if (others.size() > 1 && others.back() == '/')
        others.pop_back();
    AtomicOutputFile::RemoveStaleSetTemporaries(lastFolder, m_tag,
                                                others == lastFolder ? names : std::vector<std::string>{});
    if (others != lastFolder)
        AtomicOutputFile::RemoveStaleSetTemporaries(others, m_tag, names);
}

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
        record += AbsolutePath(file->TemporaryPath()) + '\0' + AbsolutePath(file->Target()) + '\0';
    }
    if (status && !last.IsFinished())
        status = Status(StatusCode::WriteFailed, "the file was not finished");
    if (status && Interrupted()) {
        NoteOutputError(OutputError::Interrupted);
        status = OutputErrorStatus(OutputError::Interrupted, 0);
    }
    record += AbsolutePath(last.TemporaryPath()) + '\0' + AbsolutePath(last.Target()) + '\0';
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
    if (status) {
        const std::string target = last.Target();
        if (Status failed = last.RenameFinished(); !failed)
            status = PartWay(failed, target, renamed, target);
    } else {
        last.Abort();
    }
    RemoveFile(recordPath);
    SyncFolder(FolderOfPath(recordPath));
    Abort();
    return status;
}

void OutputFileSet::Abort() {
    m_files.clear();
    m_targets.clear();
}

Status OutputFileSet::RollForward(const AtomicOutputFile& last) {
    const std::string recordPath = last.SetRecordPath();
    std::string text;
    int error = 0;
    // Only a record of this user's own is followed.
    switch (ReadOwnFile(recordPath, kMaxRecordBytes, text, error)) {
    case OwnFileRead::Missing:
        return Status::Ok();
    case OwnFileRead::Failed:
        return ErrnoStatus(error, recordPath);
    case OwnFileRead::NotOwn:
        return Status(StatusCode::Refused, recordPath + ": not a record of this user's");
    case OwnFileRead::Read:
        break;
    }
    const std::string prefix = kOutputFilePrefix + last.SetTag() + "-";
    Status status;
    std::string_view rest(text);
    if (rest.substr(0, sizeof kRecordHeader - 1) == kRecordHeader) {
        rest.remove_prefix(sizeof kRecordHeader - 1);
        for (;;) {
            const size_t tempEnd = rest.find('\0');
            const size_t targetEnd =
                tempEnd == std::string_view::npos ? tempEnd : rest.find('\0', tempEnd + 1);
            if (targetEnd == std::string_view::npos)
                break;
            const std::string temp(rest.substr(0, tempEnd));
            const std::string target(rest.substr(tempEnd + 1, targetEnd - tempEnd - 1));
            rest.remove_prefix(targetEnd + 1);
            // A temporary file of this set beside its target, of this user's: anything else stays.
            if (BaseOfPath(temp).compare(0, prefix.size(), prefix) != 0 ||
                FolderOfPath(temp) != FolderOfPath(target) || !IsOwnRegularFile(temp))
                continue;
            if (!RenameOver(temp, target, error) && status)
                status = ErrnoStatus(error, target);
        }
    }
    RemoveFile(recordPath);
    SyncFolder(FolderOfPath(recordPath));
    return status;
}

void RollForwardFileSet(const std::string& path) {
    if (!AtomicOutputFile::HasSetRecord(path))
        return;
    AtomicOutputFile last;
    if (last.TryLock(path))
        (void)OutputFileSet::RollForward(last);
    last.Abort();
}
