#pragma once

#include "app/MenuBuilder.h"
#include "qt/CmdUI.h"
#include "qt/WindowTimers.h"

#include <QHash>
#include <QMainWindow>
#include <QPoint>

class CChildFrame;
class CFrameView;
class CRecentFileList;
class CTarvoApp;
class QLabel;
class QMdiSubWindow;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QMimeData;
class QToolBar;

// The main window: child windows live in the MDI area; the menus, bars and command handling that
// belong to no document are here. Commands go to the active view first, then to this window, then
// to the application; update handlers run the same way whenever the program is idle and before a
// menu opens.
class CMainFrame : public QMainWindow, public CCmdTarget {
    Q_OBJECT

public:
    explicit CMainFrame(CTarvoApp* app = nullptr, QWidget* parent = nullptr);
    ~CMainFrame() override;

    [[nodiscard]] QMdiArea* MdiArea() const { return m_pMdiArea; }
    // A new child window one title bar below and to the right of the one placed before, back at the
    // top left when it would reach past the area's right or bottom edge.
    void PlaceNewChild(QMdiSubWindow& child);
    [[nodiscard]] QToolBar* MainToolBar() const { return m_pMainToolBar; }
    [[nodiscard]] QToolBar* PlayToolBar() const { return m_pPlayToolBar; }
    // The status bar pane of an indicator id (ID_PANE_FRAME, ID_PANE_SIZE, ID_PANE_SAVING, ...).
    [[nodiscard]] QLabel* Pane(int id) const { return m_panes.value(id); }
    [[nodiscard]] const CommandActions& Actions() const { return m_actions; }
    // The menu resource shown now.
    [[nodiscard]] int CurrentMenuId() const { return m_nMenuId; }

    CChildFrame* ActiveChild() const;
    CFrameView* ActiveView() const;

    // Sends command id along the routing chain, unless its update handlers disable it.
    void SendCommand(int id);
    // Runs the update handler of every command and pane.
    void UpdateCommandUi();
    void ShowRecentFiles(const CRecentFileList& files);
    void OnChildClosed(CChildFrame& frame);
    // Opens every local file of dropped data.
    void OnDropFiles(const QMimeData& dropped);

    bool OnCmdMsg(int id) override;
    bool OnUpdateCmdUI(CCmdUI& cmdUI) override;

    // Timer 108 runs continuous playback: one step, then the next interval counted from its end.
    WindowTimers& Timers() { return m_timers; }
    void OnTimer(int id);

protected:
    void closeEvent(QCloseEvent* event) override;
    // Ctrl+F4 closes the active child window on every platform (Qt's own close key is Ctrl+W on X11).
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateToolBars();
    void CreateStatusBar();
    void ConnectCommands();
    void SetMenu(int menuId);
    void OnSubWindowActivated(QMdiSubWindow* window);
    void OnViewToolBar();
    void OnViewStatusBar();
    void ArrangeIcons();
    void CascadeKeepingSizes();
    int CascadeStep() const;
    QPoint m_nextChildPlace;
    void ListWindows(QMenu& menu);
    bool RouteUpdate(CCmdUI& cmdUI);

    CTarvoApp* m_pApp;
    CommandActions m_actions;
    QMdiArea* m_pMdiArea = nullptr;
    QToolBar* m_pMainToolBar = nullptr;
    QToolBar* m_pPlayToolBar = nullptr;
    QHash<int, QLabel*> m_panes;
    QHash<int, QList<QMenu*>> m_menus; // built once per menu resource
    int m_nMenuId = 0;
    WindowTimers m_timers{*this};
};
