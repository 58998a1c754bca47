/*
 * Shows the built-in help pages in a window that is deleted when closed, so a pointer to it is
 * good only until then.
 */
#include "dialogs/HelpWindow.h"

#include "qt/DialogLooks.h"
#include "qt/Resources.h"

#include <QUrl>

CHelpWindow::CHelpWindow(QWidget* parent) : QTextBrowser(parent) {
    // A window of its own that goes with the main window.
    setWindowFlag(Qt::Window);
    setWindowTitle(QString::fromUtf8("Tarvo ﾍﾙﾌﾟ"));
    setAttribute(Qt::WA_DeleteOnClose);
    setOpenExternalLinks(false);
    resize(640, 560);
}

void CHelpWindow::ShowContents() {
    InitTarvoResources();
    setSource(QUrl(QStringLiteral("qrc:/help/index.html")));
    // A window already open stays where the user put it.
    if (!isVisible())
        PlaceOnScreen(*this, parentWidget());
    show();
    raise();
    activateWindow();
}
