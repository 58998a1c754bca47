#pragma once

#include "platform/host/VideoSink.h"

#include <QImage>
#include <QMutex>
#include <QWidget>

#include <atomic>
#include <cstdint>

// The movie's video window: a child of the view's client area that shows the last frame the graph
// delivered, scaled to the window. Frames arrive on the graph's thread; they are copied there and
// the repaint is queued to the window's own thread.
class CVideoWindow : public QWidget, public VideoSink {
    Q_OBJECT

public:
    explicit CVideoWindow(QWidget* parent = nullptr);

    void ShowFrame(const VideoFrame& frame) override;
    void PlaceWindow(int32_t left, int32_t top, int32_t width, int32_t height, bool visible) override;

    // The last frame delivered, top row first, and its movie position.
    QImage CurrentFrame() const;
    double CurrentPosition() const;
    // Frames delivered and frames painted since the window was made.
    uint64_t FramesReceived() const { return m_nReceived.load(); }
    uint64_t FramesPainted() const { return m_nPainted; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    mutable QMutex m_mutex;
    QImage m_frame;
    double m_dPosition = 0.0;
    std::atomic<uint64_t> m_nReceived{0};
    std::atomic<bool> m_bRepaintQueued{false};
    uint64_t m_nPainted = 0;
    double m_dLastPainted = -1.0;
};
