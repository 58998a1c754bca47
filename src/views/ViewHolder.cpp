#include "views/ViewHolder.h"

#include <QFont>
#include <QFontMetrics>
#include <QMdiSubWindow>
#include <QStyle>
#include <QStyleOptionTitleBar>

#include <algorithm>

CViewHolder::CViewHolder(QWidget* view, QWidget* parent) : QWidget(parent), m_pView(view) {
    setAutoFillBackground(true);
    view->setParent(this);
    setFocusProxy(view);
}

void CViewHolder::SetExtraWidth(int width) {
    m_nExtraWidth = std::max(0, width);
    PlaceView();
}

void CViewHolder::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceView();
}

void CViewHolder::PlaceView() {
    if (!m_pView)
        return;
    const QWidget* frame = parentWidget();
    const int extra = frame && frame->isMaximized() ? 0 : m_nExtraWidth;
    m_pView->setGeometry(0, 0, std::max(0, width() - extra), height());
}

int TitleFitWidth(const QMdiSubWindow& frame) {
    QStyleOptionTitleBar option;
    option.initFrom(&frame);
    option.text = frame.windowTitle();
    option.icon = frame.windowIcon();
    option.subControls = QStyle::SC_All;
    option.titleBarFlags = frame.windowFlags();
    option.titleBarState = int(frame.windowState());
    const QStyle* style = frame.style();
    // The label grows with the window: measured on a wide one, the rest is what the window adds.
    constexpr int kProbeWidth = 4000;
    option.rect = QRect(0, 0, kProbeWidth, style->pixelMetric(QStyle::PM_TitleBarHeight, &option, &frame));
    const QRect label = style->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarLabel, &frame);
    // The title is cut to the label measured in the window's font less the frame's border on
    // either side, and then drawn in bold by some styles.
    QFont bold = frame.font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &frame);
    return kProbeWidth - label.width() + 2 * border + metrics.horizontalAdvance(option.text) +
           metrics.averageCharWidth();
}
