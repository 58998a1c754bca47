#pragma once

#include <QMainWindow>

class QMdiArea;
class QToolBar;

// The main window: child windows live in the MDI area; the menus, bars and command handling that
// belong to no document are here.
class CMainFrame : public QMainWindow {
    Q_OBJECT

public:
    explicit CMainFrame(QWidget* parent = nullptr);

    [[nodiscard]] QMdiArea* MdiArea() const { return m_pMdiArea; }
    [[nodiscard]] QToolBar* MainToolBar() const { return m_pMainToolBar; }

private:
    void ConnectCommands();
    void OnViewToolBar();
    void OnViewStatusBar();
    // Brings check marks in line with the window, before a menu opens and when a bar is hidden
    // by other means (the bars' context menu).
    void UpdateCommandUi();

    QMdiArea* m_pMdiArea = nullptr;
    QToolBar* m_pMainToolBar = nullptr;
};
