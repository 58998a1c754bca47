#include "qt/DialogLooks.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLayout>
#include <QScreen>

#include <algorithm>

namespace {

// What the window manager's title bar takes besides the text: the icon, its buttons, margins.
constexpr int kTitleBarExtra = 112;
constexpr int kFileDialogWidth = 860;
constexpr int kFileDialogHeight = 540;

} // namespace

void ShowCloseButtonOnly(QWidget& dialog) {
    const Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                  Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    // New flags hide a window that is shown.
    if (dialog.windowFlags() != flags)
        dialog.setWindowFlags(flags);
}

void MakeFixedSizeDialog(QDialog& dialog) {
    ShowCloseButtonOnly(dialog);
    if (QLayout* layout = dialog.layout())
        layout->activate();
    // Window managers draw titles in a bold font, often larger than the program's.
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    const QFontMetrics metrics(titleFont);
    QSize size = dialog.sizeHint().expandedTo(dialog.minimumSize());
    size.setWidth(
        std::max(size.width(), metrics.horizontalAdvance(dialog.windowTitle()) * 5 / 4 + kTitleBarExtra));
    dialog.setFixedSize(size);
}

void SizeFileDialog(QFileDialog& dialog) {
    QSize size(kFileDialogWidth, kFileDialogHeight);
    if (const QScreen* screen = dialog.screen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    dialog.resize(size);
}

void PlaceOnScreen(QWidget& window, QWidget* parent) {
    const QScreen* screen = parent ? parent->screen() : window.screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The frame the window manager adds is not known before the window is shown: leave room for it.
    const QSize frame(16, 48);
    QSize size = window.size().boundedTo(area.size() - frame);
    window.resize(size);
    QPoint topLeft =
        parent ? parent->geometry().center() - QPoint(size.width() / 2, size.height() / 2) : window.pos();
    topLeft.setX(std::clamp(topLeft.x(), area.left(),
                            std::max(area.left(), area.right() - size.width() - frame.width())));
    topLeft.setY(std::clamp(topLeft.y(), area.top(),
                            std::max(area.top(), area.bottom() - size.height() - frame.height())));
    window.move(topLeft);
}
