/*
 * Carries stop signals out of signal context into the Qt event loop through a pipe. The handler
 * notes the request and writes the signal number as one byte; a notifier on the read end runs
 * OnReadable, which makes the callback. Nothing is caught until Install succeeds.
 */
#include "app/StopSignals.h"

#include "platform/io/Interrupt.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The write end of the pipe, for the handler.
volatile std::sig_atomic_t g_writeFd = -1;

void OnSignal(int signal) {
    // write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    RequestInterrupt(signal);
    if (g_writeFd >= 0) {
        const unsigned char number = static_cast<unsigned char>(signal);
        (void)!write(g_writeFd, &number, 1);
    }
    errno = saved;
}

} // namespace

StopSignals::StopSignals(std::function<void(int)> onStop, QObject* parent)
    : QObject(parent), m_onStop(std::move(onStop)) {}

StopSignals::~StopSignals() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    // Default handling returns before the pipe closes, so a late signal finds no closed
    // descriptor.
    if (m_fds[1] >= 0) {
        for (int signal : {SIGINT, SIGTERM, SIGHUP})
            sigaction(signal, &action, nullptr);
        g_writeFd = -1;
    }
    for (int fd : m_fds) {
        if (fd >= 0)
            close(fd);
    }
}

bool StopSignals::Install() {
    // Non-blocking, so a full pipe cannot stall the handler and OnReadable stops at an empty one.
    if (pipe2(m_fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    g_writeFd = m_fds[1];
    m_pNotifier = new QSocketNotifier(m_fds[0], QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, &StopSignals::OnReadable);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
    return true;
}

void StopSignals::OnReadable() {
    unsigned char number = 0;
    int signal = 0;
    while (read(m_fds[0], &number, 1) == 1) {
        // The first queued signal wins.
        if (signal == 0)
            signal = number;
    }
    if (signal != 0 && m_onStop)
        m_onStop(signal);
}
