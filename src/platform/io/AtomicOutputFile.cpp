#include "platform/io/AtomicOutputFile.h"

#include "platform/io/Interrupt.h"
#include "platform/io/OutputError.h"
#include "platform/io/OutputFileNames.h"

#include <cerrno>
#include <exception>

// The output file's parts that are the same on every system; AtomicOutputFilePosix.cpp and
// AtomicOutputFileWindows.cpp hold the rest.

void AtomicOutputFile::SetWaitForLock(bool wait) {
    s_waitForLock = wait;
}

void AtomicOutputFile::SetLockWaitNotice(LockWaitNotice notice) {
    s_lockWaitNotice = notice;
}

std::string AtomicOutputFile::SetTag() const {
    return NameHash(BaseOfPath(m_target));
}

std::string AtomicOutputFile::SetRecordPath() const {
    return FolderOfPath(m_target) + "/" + kOutputFilePrefix + SetTag() + ".set";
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
        return; // a stop request: the interrupt notes itself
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
    return LockAs(target, s_waitForLock);
}

bool AtomicOutputFile::TryLock(const std::string& target) {
    return LockAs(target, false);
}

void AtomicOutputFile::EndLettingGo() {
    if (m_lettingGo.joinable())
        m_lettingGo.join();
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
