#pragma once

#include "platform/io/OutputError.h"
#include "platform/io/Status.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

// A file written beside its target under a temporary name and renamed over the target only when
// the writing is complete, so that the target is always either the old file or a complete new one.
// Destroying an uncommitted file removes the temporary file.
//
// A target that is a symbolic link is resolved: the file it points to is replaced and the link
// stays. In a sticky folder that anyone may write to, a link of another user than this one and the
// folder's owner is refused rather than followed. The target is locked from Lock (or Begin) until Commit or
// Abort, through a lock file
// ".tarvo-HASH.lock" beside it, so that a read-modify-write of one save cannot mix with another's.
// The temporary file is named ".tarvo-HASH-XXXXXX" (HASH from the target's name, so that names up
// to the file system's limit fit) and locked while open; one that a killed save left behind is
// removed by the next save to the same target. Writing fails once an interrupt was requested.
// The lock file is opened without following a link or waiting (anything but a regular file is
// refused).
class AtomicOutputFile {
public:
    AtomicOutputFile() = default;
    ~AtomicOutputFile() { Abort(); }
    AtomicOutputFile(const AtomicOutputFile&) = delete;
    AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

    // Takes the target's lock, before its old contents are read. False when another save holds it
    // (or, when waiting is on, when an interrupt came while waiting).
    [[nodiscard]] bool Lock(const std::string& target);
    // Takes the lock only when no other save holds it, whether waiting is on or not.
    [[nodiscard]] bool TryLock(const std::string& target);
    // Creates the temporary file, empty, or (copyExisting) holding a copy of the current target.
    // Refuses a target that exists but may not be written (a read-only file) or is no regular file,
    // a missing folder, one that may not be written, or an existing file that cannot be copied.
    Status Begin(const std::string& target, bool copyExisting = false);
    [[nodiscard]] bool Write(const void* data, size_t count);
    [[nodiscard]] bool Seek(uint64_t offset);
    uint64_t Tell() const;
    // Completes the temporary file on disk and closes it, leaving the rename to Commit: for a set of
    // files that replace their targets together. The lock is kept, or released (a file of a large
    // set, whose rename another lock guards).
    Status Finish(bool keepLock = true);
    // Flushes, closes and renames over the target. Fails (and the target is untouched) on any
    // failure, including an earlier failed write.
    Status Commit();
    // Renames a finished file over the target, interrupt or not: for a set whose renames have begun.
    Status RenameFinished();
    // Drops the temporary file; the target stays as it was.
    void Abort();

    bool IsOpen() const { return m_file != nullptr; }
    // Whether a write or seek has failed since Begin; the file can then no longer be committed.
    bool Failed() const { return m_failed; }
    // Why the first failed write or seek failed.
    Status WriteStatus() const;
    // Why the file failed: the first reason met since Lock or Begin.
    Status FailureStatus(std::string_view what = {}) const;
    // The file that is replaced: the target with its links resolved.
    const std::string& Target() const { return m_target; }
    // The link or lock file that the last Lock refused, if it refused one.
    const std::string& RefusedPath() const { return m_problem; }
    // The temporary file, once begun and until committed or dropped.
    const std::string& TemporaryPath() const { return m_temp; }
    bool IsFinished() const { return m_finished; }

    // Makes this a file of the set of the file whose SetTag is tag: its temporary file is named
    // after the set and it removes none as stale. RemoveStaleSetTemporaries removes those that a
    // killed save of the set left in the folder, and the lock files of the members' names there.
    void JoinSet(std::string tag) { m_setTag = std::move(tag); }
    std::string SetTag() const;
    static void RemoveStaleSetTemporaries(const std::string& folder, const std::string& tag,
                                          const std::vector<std::string>& members);
    // Where a set whose last file this is records its renames while it makes them.
    std::string SetRecordPath() const;
    static bool HasSetRecord(const std::string& target);

    // Whether Lock waits for another save of the same target to end (the command line) or fails at
    // once (the desktop program, whose saves share one thread). Off by default.
    static void SetWaitForLock(bool wait);
    // Told once, with the file and the process where it is known, when Lock starts to wait.
    using LockWaitNotice = void (*)(const std::string& message);
    static void SetLockWaitNotice(LockWaitNotice notice);

private:
    [[nodiscard]] bool LockAs(const std::string& target, bool wait);
    // Flushes the temporary file to disk and closes it; false (and dropped) on failure.
    [[nodiscard]] bool Complete();
    // Keeps the first reason of this file's failure and notes it for the thread.
    void Note(OutputError reason, int error = 0);
    void NoteErrno(int error);
    void Unlock();
    // The pages the system keeps of a large file being replaced are let go of on a thread of their
    // own while the new one is written, rather than all at once when the rename drops the file.
    void StartLettingGo(const struct stat& replaced);
    void EndLettingGo();

    std::FILE* m_file = nullptr;
    std::string m_requested; // the target as given to Lock
    std::string m_target;
    std::string m_temp;
    std::string m_lockPath;
    std::string m_problem; // the link or lock file that Lock refused
    std::string m_setTag;  // of the set this file is one of
    int m_lockFd = -1;
    bool m_failed = false;
    bool m_finished = false;
    uint64_t m_unsynced = 0;                  // bytes written since the disk was last given them
    std::thread m_lettingGo;                  // of the file being replaced, while it runs
    OutputError m_reason = OutputError::None; // the first reason this file failed
    int m_error = 0;                          // errno of the first failed call
};
