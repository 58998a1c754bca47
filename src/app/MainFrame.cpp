/*
 * Runs the main window: an MDI area of child windows around one shared set of actions for menus
 * and tool bars. A triggered action or shortcut reaches SendCommand, which asks RouteUpdate
 * whether the command is enabled and then offers it to the active view, this window and the
 * application in turn. UpdateCommandUi uses the same update route to refresh all actions and
 * status panes, before the event loop waits and at points where the state changes. The menu bar
 * follows the current child, and auto play is driven by a timer that is set again after each step.
 */
#include "app/MainFrame.h"

#include "app/AppSettings.h"
#include "app/ChildFrame.h"
#include "app/TarvoApp.h"
#include "qt/CommandIds.h"
#include "qt/Resources.h"
#include "views/FrameView.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTimerEvent>
#include <QToolBar>
#include <QUrl>

namespace {

// Marks a gap in the tables below, so no button may have the command id 0.
constexpr int kToolSeparator = 0;

constexpr int kMainToolBarButtons[] = {ID_AUTOPLAY,    ID_END_AUTOPLAY, kToolSeparator,   ID_FILE_OPEN,
                                       ID_SAVE_IMAGES, ID_ABORT_SAVE,   ID_SAVE_SETTINGS, kToolSeparator,
                                       ID_GLASS,       ID_INVERT,       kToolSeparator,   ID_HELP_CONTENTS};
constexpr int kPlayToolBarButtons[] = {ID_PLAY, ID_STOP, kToolSeparator, ID_FIRST, ID_PREV,
                                       ID_NEXT, ID_LAST, kToolSeparator, ID_REPEAT};

struct PaneEntry {
    int id;
    const char* widthText; // the pane is as wide as its name
};
// The ids double as command ids: UpdateCommandUi sends each through RouteUpdate to get the pane's
// text. Panes appear in this order.
constexpr PaneEntry kPanes[] = {
    {ID_PANE_SAVING, "保存フレーム／最終フレーム"},
    {ID_PANE_FRAME, "フレームNo"},
    {ID_PANE_FRAME_TOTAL, "全 99999 ﾌﾚｰﾑ"},
    {ID_PANE_SIZE, "表示画面のサイズ"},
};

constexpr QSize kButtonImageSize(38, 30);

// A menu text as a tool tip: without the key text, the mnemonic and the trailing dots.
QString ToolTipOf(const QString& menuText) {
    QString tip = menuText.section(QLatin1Char('\t'), 0, 0);
    const qsizetype mnemonic = tip.indexOf(QLatin1String("(&"));
    // Only a one-letter mnemonic in brackets matches, its closing bracket three places after the
    // opening one. "Open(&O)...", a tab and "Ctrl+O" lose the key text first, then the four
    // characters "(&O)", then the dots, which leaves "Open".
    if (mnemonic >= 0 && tip.indexOf(QLatin1Char(')'), mnemonic) == mnemonic + 3)
        tip.remove(mnemonic, 4);
    if (tip.endsWith(QLatin1String("...")))
        tip.chop(3);
    return tip;
}

} // namespace

CMainFrame::CMainFrame(CTarvoApp* app, QWidget* parent) : QMainWindow(parent), m_pApp(app), m_actions(*this) {
    InitTarvoResources();
    setWindowTitle(QStringLiteral("Tarvo"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/tarvo-128.png")));
    setAcceptDrops(true);

    m_pMdiArea = new QMdiArea(this);
    // A child larger than the area (a big picture zoomed) can be scrolled into reach.
    m_pMdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_pMdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_pMdiArea);
    connect(m_pMdiArea, &QMdiArea::subWindowActivated, this, &CMainFrame::OnSubWindowActivated);

    CreateToolBars();
    CreateStatusBar();
    SetMenu(IDR_MAINFRAME);
    ConnectCommands();
    // The size for a first start: restoreGeometry changes nothing when the stored placement is
    // empty or unreadable.
    resize(1024, 768);
    restoreGeometry(CAppSettings::ReadWindowPlacement());
    UpdateCommandUi();
}

CMainFrame::~CMainFrame() {
    // QObject would drop this connection only after the members are destroyed; until then
    // aboutToBlock could still call UpdateCommandUi on actions and panes that are gone.
    disconnect(QAbstractEventDispatcher::instance(), nullptr, this, nullptr);
}

void CMainFrame::CreateToolBars() {
    const auto build = [this](const QString& name, const QString& objectName, const auto& buttons) {
        QToolBar* bar = addToolBar(name);
        bar->setObjectName(objectName);
        bar->setIconSize(kButtonImageSize);
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        for (const int id : buttons) {
            if (id == kToolSeparator) {
                bar->addSeparator();
                continue;
            }
            QAction* action = m_actions.Get(id);
            // An action that already has its icon is not set up again. The tip is set explicitly,
            // so it stays the same when UpdateCommandUi later changes the action's text.
            if (action->icon().isNull()) {
                action->setIcon(QIcon(QStringLiteral(":/toolbar/%1.png").arg(id)));
                action->setToolTip(ToolTipOf(action->text()));
            }
            bar->addAction(action);
        }
        return bar;
    };
    // Both in the top row, the playback bar to the right of the main one.
    m_pMainToolBar = build(QString::fromUtf8("ﾂｰﾙ ﾊﾞｰ"), QStringLiteral("MainToolBar"), kMainToolBarButtons);
    m_pPlayToolBar = build(QString::fromUtf8("再生"), QStringLiteral("PlayToolBar"), kPlayToolBarButtons);
    // The icons are for the bars only; the menus show texts.
    for (QAction* action : m_actions.All())
        action->setIconVisibleInMenu(false);
}

void CMainFrame::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    for (const PaneEntry& entry : kPanes) {
        auto* pane = new QLabel(bar);
        pane->setObjectName(QStringLiteral("Pane%1").arg(entry.id));
        pane->setFrameShape(QFrame::Panel);
        pane->setFrameShadow(QFrame::Sunken);
        // A minimum only: a longer text can still widen the pane.
        pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(QString::fromUtf8(entry.widthText)) + 8);
        bar->addPermanentWidget(pane);
        m_panes.insert(entry.id, pane);
    }
}

void CMainFrame::ConnectCommands() {
    for (QAction* action : m_actions.All()) {
        const int id = action->data().toInt();
        connect(action, &QAction::triggered, this, [this, id] { SendCommand(id); });
    }
    // Accelerators without a key text in the menus.
    const std::pair<QKeySequence, int> accelerators[] = {{QKeySequence(Qt::Key_Left), ID_FIRST},
                                                         {QKeySequence(Qt::Key_Right), ID_LAST}};
    for (const auto& [keys, id] : accelerators) {
        auto* shortcut = new QShortcut(keys, this);
        // The init-capture is needed because id is a structured binding, which C++17 does not let
        // a lambda capture by its plain name.
        connect(shortcut, &QShortcut::activated, this, [this, id = id] { SendCommand(id); });
    }
    // The keys of every multiple-document program: go to the next or the previous window; Ctrl+F4
    // closes the active one (the event filter, ahead of the child window's own close key).
    QCoreApplication::instance()->installEventFilter(this);
    const auto addWindowKey = [this](const QKeySequence& keys, void (QMdiArea::*act)()) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, m_pMdiArea, act);
    };
    addWindowKey(QKeySequence(Qt::CTRL | Qt::Key_Tab), &QMdiArea::activateNextSubWindow);
    // Shift+Tab may arrive as Backtab or as Tab with Shift, depending on the platform, so both
    // forms are registered.
    addWindowKey(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), &QMdiArea::activatePreviousSubWindow);
    addWindowKey(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), &QMdiArea::activatePreviousSubWindow);
    // Keeps enable states and panes current whenever the event loop runs dry, and before a menu opens.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &CMainFrame::UpdateCommandUi);
    // The bar can also be hidden without OnViewToolBar, for instance from the window's context
    // menu; the check mark then follows at once.
    connect(m_pMainToolBar, &QToolBar::visibilityChanged, this, &CMainFrame::UpdateCommandUi);
}

// Menus are built on the first use of their id and kept in m_menus, so their signals are connected
// just once. Clearing the menu bar only takes the menus out of it; they stay alive for the next
// switch.
void CMainFrame::SetMenu(int menuId) {
    if (menuId == m_nMenuId)
        return;
    auto it = m_menus.find(menuId);
    if (it == m_menus.end()) {
        it = m_menus.insert(menuId, MenuBuilder::BuildMenu(menuId, m_actions, this));
        for (QMenu* menu : it.value()) {
            connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUi);
            if (menu->objectName() == QLatin1String(kWindowMenuName))
                connect(menu, &QMenu::aboutToShow, this, [this, menu] { ListWindows(*menu); });
        }
    }
    menuBar()->clear();
    for (QMenu* menu : it.value())
        menuBar()->addMenu(menu);
    m_nMenuId = menuId;
}

// The current child window stays the active one while another window of the program (a dialog, the
// help) or another program has the focus.
CChildFrame* CMainFrame::ActiveChild() const {
    return qobject_cast<CChildFrame*>(m_pMdiArea->currentSubWindow());
}

CFrameView* CMainFrame::ActiveView() const {
    CChildFrame* child = ActiveChild();
    return child ? child->GetView() : nullptr;
}

void CMainFrame::OnSubWindowActivated(QMdiSubWindow*) {
    // The current child decides, not the window passed in, so that the menu always belongs to the
    // view that commands are routed to.
    CChildFrame* child = ActiveChild();
    SetMenu(child ? child->MenuId() : IDR_MAINFRAME);
    UpdateCommandUi();
}

void CMainFrame::OnChildClosed(CChildFrame& frame) {
    // The closing window may still count as active until it is gone.
    const QList<QMdiSubWindow*> windows = m_pMdiArea->subWindowList();
    // The closing frame is still in the list and must not count. If others remain, the menu is
    // left to OnSubWindowActivated when the next one becomes active.
    const bool othersRemain =
        std::any_of(windows.begin(), windows.end(), [&frame](QMdiSubWindow* w) { return w != &frame; });
    if (!othersRemain)
        SetMenu(IDR_MAINFRAME);
}

// The first handler that answers ends the search, so the view has to come before this window: for
// ID_PANE_FRAME this window answers with an empty text, which would hide the view's. False means
// that nobody knows the command.
bool CMainFrame::RouteUpdate(CCmdUI& cmdUI) {
    if (CChildFrame* child = ActiveChild()) {
        if (CFrameView* view = child->GetView(); view && view->OnUpdateCmdUI(cmdUI))
            return true;
    }
    if (OnUpdateCmdUI(cmdUI))
        return true;
    return m_pApp && m_pApp->OnUpdateCmdUI(cmdUI);
}

void CMainFrame::SendCommand(int id) {
    CCmdUI cmdUI(id);
    // The state is asked afresh because the Left and Right shortcuts are not tied to their
    // actions' enable states: Left does nothing while ID_FIRST is disabled. A command that no
    // update handler answers is dropped here, even if an OnCmdMsg has a case for it.
    if (!RouteUpdate(cmdUI) || !cmdUI.m_bEnabled)
        return;
    if (CFrameView* view = ActiveView(); view && view->OnCmdMsg(id))
        return;
    if (OnCmdMsg(id))
        return;
    if (m_pApp)
        m_pApp->OnCmdMsg(id);
}

// Runs before every wait of the event loop, so the update handlers it calls must be quick and must
// not post events, or the loop would hardly come to rest.
void CMainFrame::UpdateCommandUi() {
    for (QAction* action : m_actions.All()) {
        CCmdUI cmdUI(action->data().toInt());
        // The result is not needed: for an unanswered command the initial state of CCmdUI applies.
        RouteUpdate(cmdUI);
        action->setEnabled(cmdUI.m_bEnabled);
        if (action->isCheckable())
            action->setChecked(cmdUI.m_bChecked);
        if (cmdUI.m_bHasText)
            action->setText(cmdUI.m_strText);
    }
    for (auto it = m_panes.cbegin(); it != m_panes.cend(); ++it) {
        CCmdUI cmdUI(it.key());
        RouteUpdate(cmdUI);
        // Panes are never greyed, whatever the handler said, and a pane without an answer is
        // emptied, so that no text of an earlier view lingers.
        it.value()->setEnabled(true);
        it.value()->setText(cmdUI.m_bHasText ? cmdUI.m_strText : QString());
    }
}

void CMainFrame::ShowRecentFiles(const CRecentFileList& files) {
    for (int i = 0; i < kRecentFileCount; ++i) {
        // Relies on the ids of the recent entries following ID_FILE_MRU_FILE1 without a gap. With
        // an empty list the first entry stays visible as a disabled placeholder and the others
        // disappear.
        QAction* action = m_actions.Get(ID_FILE_MRU_FILE1 + i);
        const bool listed = i < files.Files().size();
        action->setVisible(listed || i == 0);
        action->setText(listed ? files.MenuText(i) : QString::fromUtf8("最近使ったﾌｧｲﾙ"));
        action->setEnabled(listed);
    }
}

void CMainFrame::OnViewToolBar() {
    // isHidden tells whether the bar itself was hidden, even while the whole window is not on
    // screen. The main bar decides for both, so bars that were switched separately fall back into
    // step.
    const bool show = m_pMainToolBar->isHidden();
    m_pMainToolBar->setVisible(show);
    m_pPlayToolBar->setVisible(show);
    UpdateCommandUi();
}

void CMainFrame::OnViewStatusBar() {
    statusBar()->setVisible(statusBar()->isHidden());
    UpdateCommandUi();
}

// The open windows after the menu's commands, numbered, the active one checked.
void CMainFrame::ListWindows(QMenu& menu) {
    const QString listed = QStringLiteral("ListedWindow");
    // actions() returns a list of its own, so entries can be removed during the loop. The property
    // marks the separator too, and the old entries go even when no window is left.
    for (QAction* action : menu.actions()) {
        if (action->property("listedWindow").toBool()) {
            menu.removeAction(action);
            action->deleteLater();
        }
    }
    const QList<QMdiSubWindow*> windows = m_pMdiArea->subWindowList();
    if (windows.isEmpty())
        return;
    QAction* separator = menu.addSeparator();
    separator->setProperty("listedWindow", true);
    for (qsizetype i = 0; i < windows.size(); ++i) {
        QMdiSubWindow* window = windows[i];
        // Only 1 to 9 get a mnemonic: "&10" would underline the 1 and clash with the first window.
        const QString number = i < 9 ? QStringLiteral("&%1 ").arg(i + 1) : QStringLiteral("%1 ").arg(i + 1);
        QAction* action = menu.addAction(number + window->windowTitle());
        action->setObjectName(listed);
        action->setProperty("listedWindow", true);
        action->setCheckable(true);
        action->setChecked(window == m_pMdiArea->currentSubWindow());
        action->setStatusTip(QString::fromUtf8("このｳｨﾝﾄﾞｳをｱｸﾃｨﾌﾞにします"));
        connect(action, &QAction::triggered, this, [this, window] {
            // The window may have been closed since the menu was filled, so the pointer is only
            // compared until the list confirms it. These entries carry no command id and bypass
            // SendCommand.
            if (m_pMdiArea->subWindowList().contains(window))
                m_pMdiArea->setActiveSubWindow(window);
        });
    }
}

// Each window at its own size, one title bar's height right of and below the one behind it; a
// window that would leave the area starts the diagonal again at the top left. The active window
// ends on top.
void CMainFrame::CascadeKeepingSizes() {
    // Noted first, because raising and restoring windows below can change which one is current.
    QMdiSubWindow* active = m_pMdiArea->currentSubWindow();
    const QSize area = m_pMdiArea->viewport()->size();
    const int step = CascadeStep();
    QPoint position(0, 0);
    // Stacking order runs from the back to the front, so raising each in turn keeps the windows'
    // order.
    for (QMdiSubWindow* window : m_pMdiArea->subWindowList(QMdiArea::StackingOrder)) {
        if (window->isMinimized())
            continue;
        // Restored before its size is read, since a maximised window would be measured at the size
        // of the area.
        if (window->isMaximized())
            window->showNormal();
        // In an area of 800 x 600 with a step of 30, windows of 700 x 400 go to 0, 30, 60 and 90;
        // the fifth would reach 120 + 700 = 820 and starts again at the top left.
        if (position.x() > 0 && (position.x() + window->width() > area.width() ||
                                 position.y() + window->height() > area.height()))
            position = QPoint(0, 0);
        window->move(position);
        window->raise();
        position += QPoint(step, step);
    }
    if (active)
        m_pMdiArea->setActiveSubWindow(active);
}

// Installed on the application, so it sees the events of every object and passes on all but
// Ctrl+F4 within this window. A dialog is a window of its own and keeps its Ctrl+F4.
bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return QMainWindow::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (key->key() != Qt::Key_F4 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::ControlModifier ||
        !widget || widget->window() != this)
        return QMainWindow::eventFilter(watched, event);
    // Taken as a key press, so that no shortcut answers it; the press then closes the window.
    event->accept();
    // Repeats are swallowed without effect, so that holding the key does not close one window
    // after another.
    if (type == QEvent::KeyPress && !key->isAutoRepeat()) {
        if (QMdiSubWindow* active = m_pMdiArea->activeSubWindow())
            active->close();
    }
    return true;
}

int CMainFrame::CascadeStep() const {
    // The lower bound keeps windows visibly apart in a style that reports a tiny or no title bar
    // height.
    return std::max(8, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this));
}

void CMainFrame::PlaceNewChild(QMdiSubWindow& child) {
    const QSize area = m_pMdiArea->viewport()->size();
    // The child must already be in the MDI area and have its final size: it counts itself here,
    // hence the comparison with 1. The first window starts at the top left again, wherever the
    // last one was put.
    const bool othersOpen = m_pMdiArea->subWindowList().size() > 1;
    QPoint place = othersOpen ? m_nextChildPlace : QPoint(0, 0);
    // A child that would stick out goes to the top left, also when it is larger than the whole
    // area.
    if (place.x() + child.width() > area.width() || place.y() + child.height() > area.height())
        place = QPoint(0, 0);
    child.move(place);
    m_nextChildPlace = place + QPoint(CascadeStep(), CascadeStep());
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // A save running asks first; abandoning it keeps every old file.
    if (m_pApp && !m_pApp->AbandonSavesToQuit()) {
        event->ignore();
        return;
    }
    // Stored only once the closing is no longer refused, and while the window still has its
    // geometry.
    CAppSettings::WriteWindowPlacement(saveGeometry());
    QMainWindow::closeEvent(event);
}

// Minimised child windows in a row along the bottom of the MDI area.
void CMainFrame::ArrangeIcons() {
    int x = 0;
    const int bottom = m_pMdiArea->viewport()->height();
    for (QMdiSubWindow* window : m_pMdiArea->subWindowList()) {
        if (!window->isMinimized())
            continue;
        window->move(x, bottom - window->height());
        x += window->width();
    }
}

// False passes the command on to the application. A command added here also needs an update
// handler that enables it, or SendCommand stops it beforehand.
bool CMainFrame::OnCmdMsg(int id) {
    switch (id) {
    case ID_APP_EXIT:
        // Goes through closeEvent, so a running save can still keep the program open.
        close();
        return true;
    case ID_VIEW_TOOLBAR:
        OnViewToolBar();
        return true;
    case ID_VIEW_STATUS_BAR:
        OnViewStatusBar();
        return true;
    case ID_WINDOW_CASCADE:
        CascadeKeepingSizes();
        return true;
    case ID_WINDOW_TILE_HORZ:
        m_pMdiArea->tileSubWindows();
        return true;
    case ID_WINDOW_ARRANGE:
        ArrangeIcons();
        return true;
    default:
        return false;
    }
}

bool CMainFrame::OnUpdateCmdUI(CCmdUI& cmdUI) {
    switch (cmdUI.m_nID) {
    case ID_APP_EXIT:
        cmdUI.Enable();
        return true;
    case ID_VIEW_TOOLBAR:
        cmdUI.Enable();
        cmdUI.SetCheck(!m_pMainToolBar->isHidden());
        return true;
    case ID_VIEW_STATUS_BAR:
        cmdUI.Enable();
        cmdUI.SetCheck(!statusBar()->isHidden());
        return true;
    case ID_WINDOW_CASCADE:
    case ID_WINDOW_TILE_HORZ:
    case ID_WINDOW_ARRANGE:
        cmdUI.Enable(ActiveChild() != nullptr);
        return true;
    case ID_PANE_FRAME:
    case ID_PANE_FRAME_TOTAL:
    case ID_PANE_SIZE:
    case ID_PANE_SAVING:
        // No view answers: enabled and empty.
        cmdUI.Enable();
        cmdUI.SetText(QString());
        return true;
    default:
        return false;
    }
}

void CMainFrame::timerEvent(QTimerEvent* event) {
    // Translates Qt's timer id into the program's own; 0 means that the timer is not one of
    // m_timers and belongs to the base class.
    const int id = m_timers.IdOf(event->timerId());
    if (id != 0)
        OnTimer(id);
    else
        QMainWindow::timerEvent(event);
}

void CMainFrame::OnTimer(int id) {
    // Each timer fires once and is set again only after the step, so a slow step is not overtaken
    // by further ticks and the pause counts from its end. The state is read after AutoPlayStep
    // because the step itself may end the playing.
    m_timers.KillTimer(id);
    if (id != IDT_AUTOPLAY || !m_pApp)
        return;
    m_pApp->AutoPlayStep();
    if (m_pApp->m_counters.m_nAutoPlayState != AUTOPLAY_OFF)
        m_timers.SetTimer(IDT_AUTOPLAY, m_pApp->m_nAutoPlayTimer);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    // Without this acceptance Qt delivers no drop, so drags that carry no URLs are turned away
    // here.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    OnDropFiles(*event->mimeData());
    event->acceptProposedAction();
}

void CMainFrame::OnDropFiles(const QMimeData& dropped) {
    if (!m_pApp)
        return;
    for (const QUrl& url : dropped.urls()) {
        // URLs that name no local file are skipped. The result is dropped on purpose, so one file
        // that fails to open does not keep the rest from being tried.
        if (url.isLocalFile())
            (void)m_pApp->OpenDocumentFile(url.toLocalFile());
    }
}
