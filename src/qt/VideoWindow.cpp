/*
 * Keeps the latest movie frame and paints it stretched over the widget. ShowFrame can run on
 * another thread: it builds its own picture, stores it under the mutex and posts a repaint to the
 * widget's thread. There paintEvent takes the picture under the same mutex and draws after
 * releasing it, so drawing does not hold up the next frame.
 */
#include "qt/VideoWindow.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cstring>

CVideoWindow::CVideoWindow(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    hide();
}

void CVideoWindow::ShowFrame(const VideoFrame& frame) {
    if (frame.width <= 0 || frame.height <= 0 || !frame.rows)
        return;
    QImage picture(frame.width, frame.height, QImage::Format_RGB32);
    if (picture.isNull())
        return;
    const size_t rowBytes = size_t(frame.width) * 4;
    for (int y = 0; y < frame.height; ++y) {
        // Source rows run bottom up: with 480 rows, target row 0 comes from source row 479. The
        // source's stride, frame.rowBytes, may exceed the bytes copied.
        const uint8_t* source = frame.rows + size_t(frame.height - 1 - y) * frame.rowBytes;
        std::memcpy(picture.scanLine(y), source, rowBytes);
    }
    {
        QMutexLocker lock(&m_mutex);
        m_frame = std::move(picture);
        m_dPosition = frame.position;
    }
    ++m_nReceived;
    // One repaint in the queue at a time; a later frame replaces the picture it will paint.
    if (!m_bRepaintQueued.exchange(true))
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before update, so that a frame arriving from here on can queue a repaint
                // of its own.
                m_bRepaintQueued = false;
                update();
            },
            Qt::QueuedConnection);
}

void CVideoWindow::PlaceWindow(int32_t left, int32_t top, int32_t width, int32_t height, bool visible) {
    setGeometry(left, top, std::max(width, 0), std::max(height, 0));
    setVisible(visible);
}

QImage CVideoWindow::CurrentFrame() const {
    QMutexLocker lock(&m_mutex);
    return m_frame;
}

double CVideoWindow::CurrentPosition() const {
    QMutexLocker lock(&m_mutex);
    return m_dPosition;
}

void CVideoWindow::paintEvent(QPaintEvent*) {
    QImage picture;
    double position = 0.0;
    {
        QMutexLocker lock(&m_mutex);
        picture = m_frame;
        position = m_dPosition;
    }
    QPainter painter(this);
    if (picture.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(rect(), picture);
    // Repainting the same position, as after a resize, does not count as another painted frame.
    if (position != m_dLastPainted) {
        m_dLastPainted = position;
        ++m_nPainted;
    }
}
