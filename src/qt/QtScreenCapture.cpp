#include "qt/QtScreenCapture.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <cstring>

namespace {

// What the window system shows there; a null picture where it gives none (offscreen and Wayland
// platforms) or gives a black one for lack of a real screen.
QImage GrabScreen(const QRect& area) {
    QScreen* screen = QGuiApplication::screenAt(area.center());
    if (!screen || QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    const QRect local = area.translated(-screen->geometry().topLeft());
    return screen->grabWindow(0, local.x(), local.y(), area.width(), area.height()).toImage();
}

// The program's own top-level window under the area, rendered with its children.
QImage RenderWindow(const QRect& area) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->inherits("QDialog"))
            continue;
        const QRect global(window->mapToGlobal(QPoint(0, 0)), window->size());
        if (!global.contains(area))
            continue;
        return window->grab(QRect(window->mapFromGlobal(area.topLeft()), area.size())).toImage();
    }
    return {};
}

} // namespace

std::unique_ptr<DibSurface> CQtScreenCapture::CopyScreen(const ScreenRect& rect) {
    const QRect area(QPoint(rect.left, rect.top), QPoint(rect.right, rect.bottom));
    if (area.isEmpty())
        return nullptr;
    // The program's own pixels first: a screen grab would also take whatever lies over the view
    // at that moment (a message box just answered, another program's window).
    QImage picture = RenderWindow(area);
    if (picture.isNull() || picture.size() != area.size())
        picture = GrabScreen(area);
    return SurfaceFromImage(picture);
}

std::unique_ptr<DibSurface> CQtScreenCapture::SurfaceFromImage(const QImage& image) {
    if (image.isNull())
        return nullptr;
    const QImage rgb = image.convertToFormat(QImage::Format_BGR888);
    BitmapInfoHeader header;
    header.biWidth = rgb.width();
    header.biHeight = rgb.height();
    header.biBitCount = 24;
    std::unique_ptr<DibSurface> surface = DibSurface::Create(header, nullptr);
    if (!surface)
        return nullptr;
    // BGR888 keeps blue, green, red in memory, as the surface's rows do.
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(surface->Row(y), rgb.constScanLine(y), size_t(rgb.width()) * 3);
    return surface;
}
