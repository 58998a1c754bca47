#include "cli/CliWriteFailure.h"

#include "platform/io/AtomicOutputFile.h"
#include "platform/io/Interrupt.h"
#include "platform/io/OutputError.h"

#include <csignal>
#include <cstdio>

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

int FailureStatus() {
    return Interrupted() ? 128 + InterruptSignal() : 1;
}

int ReportWriteFailure(const std::string& out, const std::string& rest) {
    if (Interrupted()) {
        std::fprintf(stderr, "tarvo-cli: %s: interrupted; the file is as it was\n", out.c_str());
        return FailureStatus();
    }
    const char* why = OutputErrorText(LastOutputError());
    std::fprintf(stderr, "tarvo-cli: %s: cannot write the file%s%s%s\n", out.c_str(), *why ? ": " : "", why,
                 rest.c_str());
    return 1;
}
