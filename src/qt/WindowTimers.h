#pragma once

#include <QHash>

class QObject;

// Window timers by the program's own ids (103, 104, ...) on one QObject: setting an id that runs
// restarts it with the new interval, as SetTimer does.
class WindowTimers {
public:
    explicit WindowTimers(QObject& owner) : m_owner(owner) {}
    ~WindowTimers();
    WindowTimers(const WindowTimers&) = delete;
    WindowTimers& operator=(const WindowTimers&) = delete;

    void SetTimer(int id, int milliseconds);
    void KillTimer(int id);
    bool IsRunning(int id) const { return m_qtIds.contains(id); }
    // The interval a running timer was set with; 0 when it does not run.
    int Interval(int id) const { return m_intervals.value(id, 0); }
    // The program's id for a QTimerEvent's timerId(), or 0 when the timer is none of ours.
    int IdOf(int qtTimerId) const;

private:
    QObject& m_owner;
    QHash<int, int> m_qtIds;     // program id -> Qt timer id
    QHash<int, int> m_intervals; // program id -> milliseconds
};
