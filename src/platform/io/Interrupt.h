#pragma once

// A request to stop the program, made from a signal handler. Once it is made every output file
// fails to write and to commit, so that whatever was being saved leaves its target as it was.
void RequestInterrupt(int signal); // async-signal-safe
// The signal that asked to stop, 0 when none did.
int InterruptSignal();
inline bool Interrupted() {
    return InterruptSignal() != 0;
}
