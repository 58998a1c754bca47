#include "app/ChildFrame.h"

#include "documents/FrameDoc.h"
#include "views/FrameView.h"
#include "views/ViewHolder.h"
#include "views/ViewSaver.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QIcon>

namespace {

// One icon for every child window: an icon made for each window loads the picture again and leaves
// a scaled copy of its own in the pixmap cache, which then grows with every window opened. Made on
// first use and never destroyed: a static icon would go after the application that its pixmaps need.
const QIcon& ChildIcon() {
    static const QIcon* const icon = new QIcon(QStringLiteral(":/icons/tarvo-128.png"));
    return *icon;
}

} // namespace

CChildFrame::CChildFrame(std::unique_ptr<CFrameDoc> document, int menuId, QWidget* parent)
    : QMdiSubWindow(parent), m_pDocument(std::move(document)), m_nMenuId(menuId) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(ChildIcon());
    setWindowTitle(QFileInfo(QString::fromStdString(m_pDocument->GetPathName())).fileName());
}

CChildFrame::~CChildFrame() {
    CloseDocument();
    // The view goes before the document it shows.
    delete m_pView;
}

void CChildFrame::SetView(CFrameView* view) {
    m_pView = view;
    setWidget(new CViewHolder(view));
}

bool CChildFrame::AbandonSaveToClose() {
    if (m_bClosed || !m_pView || !m_pView->Saver().IsSaving())
        return true;
    if (m_bAsking)
        return false;
    m_bAsking = true;
    const bool abandon = m_pView->Saver().Dialogs().AskAbandonSave(window());
    m_bAsking = false;
    if (abandon)
        m_pView->Saver().AbandonSave();
    return abandon;
}

void CChildFrame::closeEvent(QCloseEvent* event) {
    if (!AbandonSaveToClose()) {
        event->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(event);
    if (event->isAccepted())
        CloseDocument();
}

void CChildFrame::CloseDocument() {
    if (m_bClosed)
        return;
    m_bClosed = true;
    if (m_pView) {
        // A running save completes its file while the document is still there.
        m_pView->EndSave();
        m_pView->setUpdatesEnabled(false);
    }
    m_pDocument->OnCloseDocument();
    if (onClosed)
        onClosed(*this);
}
