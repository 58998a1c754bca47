#pragma once

#include <QPointer>
#include <QWidget>

class QMdiSubWindow;

// The widget of a child window, holding its view at the top left. A child window is kept wide
// enough for its title; a view narrower than that keeps its own width (which is what a save
// writes), and the room at its right shows the window background. Sizing the window by hand
// sizes the view by as much; a maximised window gives the view all its room.
class CViewHolder : public QWidget {
    Q_OBJECT

public:
    explicit CViewHolder(QWidget* view, QWidget* parent = nullptr);

    QWidget* View() const { return m_pView; }
    // The room beside the view, in pixels.
    int ExtraWidth() const { return m_nExtraWidth; }
    void SetExtraWidth(int width);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceView();

    QPointer<QWidget> m_pView; // its owner may delete it first
    int m_nExtraWidth = 0;
};

// The narrowest width of the window at which its title bar shows the whole title.
int TitleFitWidth(const QMdiSubWindow& frame);
