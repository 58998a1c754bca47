// Under X: the screen copy of a view's rectangle takes the program's own pixels, not those of a
// window lying over it (a message box just answered, another program). Exit status 0 when it does.

#include "platform/raster/DibSurface.h"
#include "qt/QtScreenCapture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QWidget>

#include <cstdio>

namespace {

class Filled : public QWidget {
public:
    explicit Filled(QColor color) : m_color(color) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_color); }

private:
    QColor m_color;
};

void Wait(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // The program's window, with the view's client area inside it.
    Filled window(Qt::red);
    window.setGeometry(100, 100, 400, 300);
    window.show();
    // Another top-level window over the middle of the view, as a box not yet repainted away.
    Filled over(Qt::blue);
    over.setWindowFlag(Qt::ToolTip);
    over.setGeometry(200, 180, 100, 80);
    over.show();
    Wait(700);

    const QPoint topLeft = window.mapToGlobal(QPoint(50, 50));
    const int32_t useCapture = 1;
    CQtScreenCapture capture(useCapture);
    const auto copy = capture.CopyScreen({topLeft.x(), topLeft.y(), topLeft.x() + 200, topLeft.y() + 150});
    if (!copy) {
        std::fputs("capture: no copy\n", stderr);
        return 1;
    }
    const auto* middle = copy->Row(copy->Height() / 2) + size_t(copy->Width() / 2) * 3;
    std::printf("capture: middle pixel b=%d g=%d r=%d\n", middle[0], middle[1], middle[2]);
    // Blue, green, red in memory: the view's red, not the window over it.
    return middle[2] == 255 && middle[0] == 0 ? 0 : 1;
}
