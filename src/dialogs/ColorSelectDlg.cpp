/*
 * Paints a 16 x 16 grid of palette colours straight onto the dialog and turns a left click into an
 * index. The caller fills m_palette, m_nIndex and m_bSelected before running the dialog and reads
 * the last two once it is accepted. A click writes them at once, so after Cancel they may differ
 * from what the caller set.
 */
#include "dialogs/ColorSelectDlg.h"
#include "qt/DialogLooks.h"

#include <QDialogButtonBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kOrigin = 6;
constexpr int kCellWidth = 18;
constexpr int kCellHeight = 14;
constexpr int kGridRight = 292;
constexpr int kGridBottom = 228;

QColor EntryColor(const RgbQuad& entry) {
    return QColor(entry.rgbRed, entry.rgbGreen, entry.rgbBlue);
}

} // namespace

CColorSelectDlg::CColorSelectDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8("色の選択"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("ｷｬﾝｾﾙ"));
    QPushButton* none = buttons->addButton(QString::fromUtf8("選択しない"), QDialogButtonBox::ActionRole);
    none->setObjectName(QStringLiteral("Control1007"));
    connect(none, &QPushButton::clicked, this, &CColorSelectDlg::OnNoSelect);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    // The grid is painted, not a widget, so the layout has to keep its height free above the
    // buttons.
    layout->addSpacing(kGridBottom + kOrigin);
    layout->addWidget(buttons);
    setMinimumWidth(kGridRight + kOrigin + 1);
    MakeFixedSizeDialog(*this);
}

int CColorSelectDlg::HitIndex(int x, int y) {
    // The limits also bound the index: (292 - 6) / 18 and (228 - 6) / 14 are both 15, so the last
    // cell is 255.
    if (x < kOrigin || y < kOrigin || x > kGridRight || y > kGridBottom)
        return -1;
    // Point (30, 25) gives row 19 / 14 = 1 and column 24 / 18 = 1, index 17.
    return (y - kOrigin) / kCellHeight * 16 + (x - kOrigin) / kCellWidth;
}

void CColorSelectDlg::OnLButtonDown(int x, int y) {
    const int index = HitIndex(x, y);
    if (index < 0)
        return;
    m_bSelected = true;
    m_nIndex = index;
    update();
}

void CColorSelectDlg::OnNoSelect() {
    m_nIndex = 0;
    // Index 0 is a real entry too; this flag alone tells "no colour" from entry 0.
    m_bSelected = false;
    update();
    accept();
}

void CColorSelectDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(int(event->position().x()), int(event->position().y()));
    QDialog::mousePressEvent(event);
}

void CColorSelectDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Qt::black);
    for (int r = 0; r < 16; ++r) {
        for (int c = 0; c < 16; ++c) {
            painter.setBrush(EntryColor(m_palette[16 * r + c]));
            // From (6 + 18c, 6 + 14r) to (22 + 18c, 18 + 14r), right and bottom excluded.
            painter.drawRect(kOrigin + kCellWidth * c, kOrigin + kCellHeight * r, 15, 11);
        }
    }
    // The range check keeps an index preset by the caller from reading past the palette.
    if (m_bSelected && m_nIndex >= 0 && m_nIndex < 256) {
        const int r = m_nIndex / 16, c = m_nIndex % 16;
        // The 3-pixel pen is centred on a rectangle inset by one, so the thick frame stays within
        // the cell's own outline.
        painter.setPen(QPen(Qt::black, 3));
        painter.setBrush(EntryColor(m_palette[m_nIndex]));
        painter.drawRect(7 + kCellWidth * c, 7 + kCellHeight * r, 13, 9);
    }
}
