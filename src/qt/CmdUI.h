#pragma once

#include <QString>

// What an update handler says about one command or pane: enabled, checked, and a text when it sets
// one. A command that no target answers is disabled.
class CCmdUI {
public:
    explicit CCmdUI(int id) : m_nID(id) {}

    void Enable(bool on = true) {
        m_bEnabled = on;
        m_bHandled = true;
    }
    void SetCheck(bool on = true) { m_bChecked = on; }
    void SetText(const QString& text) {
        m_strText = text;
        m_bHasText = true;
    }

    int m_nID;
    bool m_bHandled = false;
    bool m_bEnabled = false;
    bool m_bChecked = false;
    bool m_bHasText = false;
    QString m_strText;
};

// A receiver of commands in the routing chain: the active view, then the main frame, then the
// application. Each returns whether it handled the command or answered its update.
class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;
    virtual bool OnCmdMsg(int id) = 0;
    virtual bool OnUpdateCmdUI(CCmdUI& cmdUI) = 0;
};
