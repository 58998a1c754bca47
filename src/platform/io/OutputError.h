#pragma once

#include "platform/io/Status.h"

#include <string_view>

// Why the last write failed, kept per thread: the writers note the first reason they meet, and the
// front end that reported the failure says it. Cleared when a command starts.
enum class OutputError {
    None,
    Interrupted,  // a signal asked the program to stop
    ReadOnlyFile, // the target has no write permission
    NoPermission, // the folder or the file may not be written by this user
    FolderMissing,
    DiskFull,
    TooLarge, // the output or the input is larger than the program handles
    OutOfMemory,
    Busy,        // another save is writing the same target
    NotAFile,    // the target is a folder or a device
    ForeignLink, // a symbolic link of another user in a shared sticky folder
    BadLockFile, // the lock file is a link, a FIFO or anything but a regular file
    Other,
};

// Notes why a write failed; the first reason since the last clearing is kept.
void NoteOutputError(OutputError error);
// The reason that errno gives (Other for one without its own).
OutputError OutputErrorOfErrno(int error);
// Notes the reason that errno gives.
void NoteOutputErrno(int error);
OutputError LastOutputError();
void ClearOutputError();
// A few words for the reason, e.g. "the disk is full"; empty for None and Other.
const char* OutputErrorText(OutputError error);
// The status of a write that failed for `reason`: its code, and "what: REASON" (the errno's text
// where the reason has none of its own).
Status OutputErrorStatus(OutputError reason, int error, std::string_view what = {});
