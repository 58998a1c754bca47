#include "cli/CliWriteFailure.h"

#include "platform/io/AtomicOutputFile.h"
#include "platform/io/Interrupt.h"

#include <csignal>
#include <windows.h>

namespace {

// The system gives a closing console this long before it ends the program.
constexpr DWORD kCloseGraceMs = 4500;

// Runs on a thread of its own. Ctrl+C and Ctrl+Break stop the work as SIGINT does; closing the
// console, logging off or shutting down end the program once this returns, so it waits for the
// work to stop and the program to end with the temporaries gone.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        RequestInterrupt(SIGINT);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        RequestInterrupt(SIGTERM);
        ::Sleep(kCloseGraceMs);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

void CatchStopSignals() {
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    // A second save of the same target waits for the first rather than failing.
    AtomicOutputFile::SetWaitForLock(true);
    AtomicOutputFile::SetLockWaitNotice(TellLockWait);
}
