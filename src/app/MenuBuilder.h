#pragma once

class QAction;
class QMenuBar;

// Builds the menus of the main window. Every action carries its command id in QAction::data();
// an item whose command has no handler yet is built disabled.
class MenuBuilder {
public:
    // Fills menuBar with the menus shown while no document is open.
    static void BuildNoDocumentMenu(QMenuBar& menuBar);

    // The action sending commandId from any menu or submenu of menuBar, or nullptr.
    static QAction* FindCommand(const QMenuBar& menuBar, int commandId);
};
