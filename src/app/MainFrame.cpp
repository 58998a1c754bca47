#include "app/MainFrame.h"

#include "app/CommandIds.h"
#include "app/MenuBuilder.h"

#include <QAction>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Tarvo"));

    m_pMdiArea = new QMdiArea(this);
    setCentralWidget(m_pMdiArea);

    m_pMainToolBar = addToolBar(QString::fromUtf8("ﾂｰﾙ ﾊﾞｰ"));
    m_pMainToolBar->setObjectName(QStringLiteral("MainToolBar"));
    statusBar();

    MenuBuilder::BuildNoDocumentMenu(*menuBar());
    ConnectCommands();
    resize(800, 600);
}

void CMainFrame::ConnectCommands() {
    const QMenuBar& bar = *menuBar();
    if (QAction* exit = MenuBuilder::FindCommand(bar, ID_APP_EXIT)) {
        connect(exit, &QAction::triggered, this, &QWidget::close);
    }
    if (QAction* toolBars = MenuBuilder::FindCommand(bar, ID_VIEW_TOOLBAR)) {
        connect(toolBars, &QAction::triggered, this, &CMainFrame::OnViewToolBar);
    }
    if (QAction* status = MenuBuilder::FindCommand(bar, ID_VIEW_STATUS_BAR)) {
        connect(status, &QAction::triggered, this, &CMainFrame::OnViewStatusBar);
    }
    for (QAction* top : bar.actions()) {
        if (QMenu* menu = top->menu()) {
            connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUi);
        }
    }
    connect(m_pMainToolBar, &QToolBar::visibilityChanged, this, &CMainFrame::UpdateCommandUi);
}

// Every toolbar follows the main one, so the toggle shows or hides them together.
void CMainFrame::OnViewToolBar() {
    const bool show = m_pMainToolBar->isHidden();
    for (QToolBar* toolBar : findChildren<QToolBar*>(Qt::FindDirectChildrenOnly)) {
        toolBar->setVisible(show);
    }
    UpdateCommandUi();
}

void CMainFrame::OnViewStatusBar() {
    statusBar()->setVisible(statusBar()->isHidden());
    UpdateCommandUi();
}

void CMainFrame::UpdateCommandUi() {
    const QMenuBar& bar = *menuBar();
    if (QAction* toolBars = MenuBuilder::FindCommand(bar, ID_VIEW_TOOLBAR)) {
        toolBars->setChecked(!m_pMainToolBar->isHidden());
    }
    if (QAction* status = MenuBuilder::FindCommand(bar, ID_VIEW_STATUS_BAR)) {
        status->setChecked(!statusBar()->isHidden());
    }
}
