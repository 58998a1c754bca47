#include "platform/io/OutputError.h"

#include <cerrno>

namespace {

thread_local OutputError t_error = OutputError::None;

} // namespace

void NoteOutputError(OutputError error) {
    if (t_error == OutputError::None)
        t_error = error;
}

void NoteOutputErrno(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        NoteOutputError(OutputError::DiskFull);
        break;
    case EACCES:
    case EPERM:
        NoteOutputError(OutputError::NoPermission);
        break;
    case EROFS:
        NoteOutputError(OutputError::ReadOnlyFile);
        break;
    case ENOENT:
    case ENOTDIR:
        NoteOutputError(OutputError::FolderMissing);
        break;
    case EFBIG:
    case ENAMETOOLONG:
        NoteOutputError(OutputError::TooLarge);
        break;
    case ENOMEM:
        NoteOutputError(OutputError::OutOfMemory);
        break;
    case EISDIR:
        NoteOutputError(OutputError::NotAFile);
        break;
    case EINTR:
        break; // a signal: the interrupt notes itself
    default:
        NoteOutputError(OutputError::Other);
        break;
    }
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
    case OutputError::None:
    case OutputError::Other:
        break;
    }
    return "";
}
