/*
 * Maps the program's timer ids to Qt timers on one QObject; both tables change together, and the
 * owner must outlive this object, whose destructor stops what still runs.
 */
#include "qt/WindowTimers.h"

#include <QObject>

WindowTimers::~WindowTimers() {
    for (int qtId : std::as_const(m_qtIds))
        m_owner.killTimer(qtId);
}

void WindowTimers::SetTimer(int id, int milliseconds) {
    KillTimer(id);
    // Precise timers keep playback at its interval instead of rounding to 5 % coarse slots.
    const int qtId = m_owner.startTimer(milliseconds < 1 ? 1 : milliseconds, Qt::PreciseTimer);
    // Qt returns 0 when it cannot start a timer; the id then counts as not running.
    if (qtId != 0) {
        m_qtIds.insert(id, qtId);
        m_intervals.insert(id, milliseconds);
    }
}

void WindowTimers::KillTimer(int id) {
    const auto it = m_qtIds.find(id);
    if (it == m_qtIds.end())
        return;
    m_owner.killTimer(it.value());
    m_qtIds.erase(it);
    m_intervals.remove(id);
}

int WindowTimers::IdOf(int qtTimerId) const {
    for (auto it = m_qtIds.cbegin(); it != m_qtIds.cend(); ++it) {
        if (it.value() == qtTimerId)
            return it.key();
    }
    return 0;
}
