/*
 * Keeps the first nonzero signal number noted; later ones leave it unchanged.
 */
#include "platform/io/Interrupt.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t g_signal = 0;

} // namespace

void RequestInterrupt(int signal) {
    if (g_signal == 0)
        g_signal = signal;
}

int InterruptSignal() {
    return g_signal;
}
