#pragma once

#include "qt/WindowTimers.h"

#include <QDialog>

class QLabel;

// The About box: the program's icon, which turns into its second picture for one second in every
// eight (the IDT_ABOUT_ICON timer), and the version line.
class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    ~CAboutDlg() override;

    // One tick of the IDT_ABOUT_ICON timer.
    void OnTimer(int id);

    // The icon resource the icon control shows: 128 or 139.
    int ShownIcon() const { return m_nShownIcon; }
    int TickCounter() const { return m_nTick; }
    const WindowTimers& Timers() const { return m_timers; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void SetIcon(int iconId);

    WindowTimers m_timers;
    QLabel* m_pIcon = nullptr; // control 1000
    int m_nTick = 0;
    int m_nShownIcon = 0;
};
