#pragma once

#include <QHash>
#include <QList>

class QAction;
class QMenu;
class QMenuBar;
class QObject;
class QWidget;

// One QAction per command, shared by every menu and toolbar that sends it, so that one update
// handler answer reaches all of them. Each action carries its command id in QAction::data().
class CommandActions {
public:
    explicit CommandActions(QObject& owner);

    QAction* Get(int commandId) const { return m_actions.value(commandId); }
    const QHash<int, QAction*>& All() const { return m_actions; }

private:
    QHash<int, QAction*> m_actions;
};

// The object name of the window menu, which lists the open windows after its commands.
inline constexpr char kWindowMenuName[] = "WindowMenu";

// Builds the menus of the main window for each menu id, IDR_MAINFRAME (no document) to IDR_PINO.
class MenuBuilder {
public:
    // The top-level menus of menu resource menuId, children of parent, built of the shared actions.
    // Empty for an unknown id.
    static QList<QMenu*> BuildMenu(int menuId, const CommandActions& actions, QWidget* parent);

    // The action sending commandId from any menu or submenu of menuBar, or nullptr.
    static QAction* FindCommand(const QMenuBar& menuBar, int commandId);
};
