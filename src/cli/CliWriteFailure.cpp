#include "cli/CliWriteFailure.h"

#include "cli/CliMessages.h"
#include "cli/CliProgress.h"
#include "cli/CliStreams.h"

#include "platform/io/AtomicOutputFile.h"
#include "platform/io/Interrupt.h"
#include "platform/io/OutputError.h"
#include "platform/raster/AllocationFailure.h"

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <string>

namespace {

pthread_t g_savingThread;

void OnStopSignal(int signal) {
    RequestInterrupt(signal);
    // Any of the process's threads may take the signal: the saving thread is woken too, so that
    // a wait for another save's lock ends.
    if (!pthread_equal(pthread_self(), g_savingThread))
        (void)pthread_kill(g_savingThread, signal);
}

void TellLockWait(const std::string& message) {
    CliProgress::ClearShown();
    std::fprintf(stderr, "tarvo-cli: %s\n", message.c_str());
}

} // namespace

void CatchStopSignals() {
    g_savingThread = pthread_self();
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a save waiting for another one's lock wakes up to stop.
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
    // A second save of the same target waits for the first rather than failing.
    AtomicOutputFile::SetWaitForLock(true);
    AtomicOutputFile::SetLockWaitNotice(TellLockWait);
}

int FailureStatus() {
    // SIGINT is signal 2, which gives 130, the status shells use for a command ended by it.
    return Interrupted() ? 128 + InterruptSignal() : 1;
}

OutputError NotedOutputError() {
    // A writer's own note wins; the allocation note is looked at only when there is none.
    if (const OutputError noted = LastOutputError(); noted != OutputError::None)
        return noted;
    switch (LastAllocationFailure()) {
    case AllocationFailure::TooLarge:
        return OutputError::TooLarge;
    case AllocationFailure::OutOfMemory:
        return OutputError::OutOfMemory;
    case AllocationFailure::None:
        break;
    }
    return OutputError::None;
}

void ClearNotedFailures() {
    ClearOutputError();
    ClearAllocationFailure();
}

std::string FailureReason(const Status& status) {
    const OutputError noted = NotedOutputError();
    // The noted cause replaces the message only where the status carries a different code, so a
    // status that already reports the same cause keeps its own wording.
    if ((noted == OutputError::OutOfMemory && status.Code() != StatusCode::NoMemory) ||
        (noted == OutputError::TooLarge && status.Code() != StatusCode::TooLarge))
        return OutputErrorText(noted);
    if (status.Code() == StatusCode::NoMemory && status.Message().find("out of memory") == std::string::npos)
        return "out of memory: " + status.Message();
    return status.Message();
}

std::string OutputName(const std::string& out) {
    return IsStandardStream(out) ? "standard output" : ShownName(out);
}

int ReportWriteFailure(const std::string& out, const Status& status) {
    CliProgress::ClearShown();
    const std::string name = OutputName(out);
    if (Interrupted()) {
        std::fprintf(stderr, "tarvo-cli: %s: interrupted; the file is as it was\n", name.c_str());
        return FailureStatus();
    }
    if (status.IsForUser()) {
        // The program's own message does not say why the file could not be written.
        const char* why = OutputErrorText(NotedOutputError());
        if (*why)
            std::fprintf(stderr, "tarvo-cli: %s: %s: cannot write the file: %s\n", name.c_str(),
                         ShownName(UserMessage(status.Message())).c_str(), why);
        else
            std::fprintf(stderr, "tarvo-cli: %s: %s\n", name.c_str(),
                         ShownName(UserMessage(status.Message())).c_str());
    } else {
        std::fprintf(stderr, "tarvo-cli: %s: cannot write the file: %s\n", name.c_str(),
                     ShownName(FailureReason(status)).c_str());
    }
    return 1;
}
