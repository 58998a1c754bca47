#include "cli/CliWriteFailure.h"

#include "platform/io/AtomicOutputFile.h"
#include "platform/io/Interrupt.h"

#include <csignal>
#include <pthread.h>

namespace {

pthread_t g_savingThread;

void OnStopSignal(int signal) {
    RequestInterrupt(signal);
    // Any of the process's threads may take the signal: the saving thread is woken too, so that
    // a wait for another save's lock ends.
    if (!pthread_equal(pthread_self(), g_savingThread))
        (void)pthread_kill(g_savingThread, signal);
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
