#include "cli/CliWriteFailure.h"

#include "platform/io/AtomicOutputFile.h"
#include "platform/io/Interrupt.h"

#include <csignal>

namespace {

void OnStopSignal(int signal) {
    RequestInterrupt(signal);
}

} // namespace

void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a save waiting for another one's lock wakes up to stop.
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
    // A second save of the same target waits for the first rather than failing.
    AtomicOutputFile::SetWaitForLock(true);
}
