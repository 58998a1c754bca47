/*
 * Turns failures of writing into a reason, a short text and a Status. NoteOutputError and
 * NoteOutputErrno record the reason in a variable of the calling thread, where LastOutputError
 * reads it until ClearOutputError. OutputErrorStatus does not touch that record: it works from the
 * reason and errno value it is given.
 */
#include "platform/io/OutputError.h"

#include <cerrno>
#include <string>
#include <utility>

namespace {

// A reason noted on one thread is not visible on another, so it must be read where it was noted.
thread_local OutputError t_error = OutputError::None;

} // namespace

void NoteOutputError(OutputError error) {
    // Later failures are often consequences of the first, so they do not replace it.
    if (t_error == OutputError::None)
        t_error = error;
}

OutputError OutputErrorOfErrno(int error) {
    switch (error) {
    case ENOSPC:
    // A used-up quota counts as a full disk.
    case EDQUOT:
        return OutputError::DiskFull;
    case EACCES:
    case EPERM:
        return OutputError::NoPermission;
    case EROFS:
        return OutputError::ReadOnlyFile;
    case ENOENT:
    // ENOTDIR means that something used as a folder within the path is not one.
    case ENOTDIR:
        return OutputError::FolderMissing;
    case EFBIG:
    case ENAMETOOLONG:
        return OutputError::TooLarge;
    case ENOMEM:
        return OutputError::OutOfMemory;
    case EISDIR:
        return OutputError::NotAFile;
    default:
        return OutputError::Other;
    }
}

void NoteOutputErrno(int error) {
    if (error != EINTR) // a signal: the interrupt notes itself
        NoteOutputError(OutputErrorOfErrno(error));
}

OutputError LastOutputError() {
    return t_error;
}

void ClearOutputError() {
    t_error = OutputError::None;
}

const char* OutputErrorText(OutputError error) {
    switch (error) {
    case OutputError::Interrupted:
        return "interrupted";
    case OutputError::ReadOnlyFile:
        return "the file is read-only";
    case OutputError::NoPermission:
        return "permission denied";
    case OutputError::FolderMissing:
        return "the folder does not exist";
    case OutputError::DiskFull:
        return "the disk is full";
    case OutputError::TooLarge:
        return "too large";
    case OutputError::OutOfMemory:
        return "out of memory";
    case OutputError::Busy:
        return "another save is writing this file";
    case OutputError::NotAFile:
        return "the target is not a regular file";
    case OutputError::ForeignLink:
        return "a symbolic link of another user in a shared folder is not followed";
    case OutputError::BadLockFile:
        return "the lock file is not a regular file";
    case OutputError::None:
    case OutputError::Other:
        break;
    }
    return "";
}

Status OutputErrorStatus(OutputError reason, int error, std::string_view what) {
    const char* text = OutputErrorText(reason);
    // None and Other have no text and leave here; an errno of 0 becomes EIO, so that the status
    // still describes a failure.
    if (!*text)
        return ErrnoStatus(error != 0 ? error : EIO, what);
    StatusCode code = StatusCode::WriteFailed;
    switch (reason) {
    case OutputError::FolderMissing:
        code = StatusCode::NotFound;
        break;
    case OutputError::ReadOnlyFile:
    case OutputError::NoPermission:
    case OutputError::NotAFile:
    case OutputError::ForeignLink:
    case OutputError::BadLockFile:
        code = StatusCode::NoAccess;
        break;
    case OutputError::TooLarge:
        code = StatusCode::TooLarge;
        break;
    case OutputError::OutOfMemory:
        code = StatusCode::NoMemory;
        break;
    case OutputError::Busy:
    case OutputError::Interrupted:
        code = StatusCode::Refused;
        break;
    // A full disk keeps WriteFailed, set above.
    case OutputError::DiskFull:
    case OutputError::None:
    case OutputError::Other:
        break;
    }
    std::string message(what);
    // "a.png" with DiskFull gives "a.png: the disk is full"; an empty `what` leaves the reason
    // alone, without a colon.
    if (!message.empty())
        message += ": ";
    message += text;
    return Status(code, std::move(message));
}
