/*
 * Edits the frame range, the frame interval and the loop and optimise switches of a GIF animation.
 * The caller sets the public fields, then calls OnInitDialog to load them into the controls. Radio
 * buttons and check boxes write their fields on a click, while a number typed into an edit box
 * reaches its field when the box loses the focus. CUpDown steps the number in such a box, and the
 * page's event filter gives the Up and Down keys the same effect.
 */
#include "dialogs/GifAnimePage.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// The edit box is held by reference and written on every SetPos, so it has to exist as long as the
// arrows are in use.
CUpDown::CUpDown(QLineEdit& buddy, QWidget* parent) : QWidget(parent), m_buddy(buddy) {
    m_pUp = new QToolButton(this);
    m_pUp->setArrowType(Qt::UpArrow);
    m_pDown = new QToolButton(this);
    m_pDown->setArrowType(Qt::DownArrow);
    // The edit box is the one stop for the keys; Up and Down in it step the number.
    m_pUp->setFocusPolicy(Qt::NoFocus);
    m_pDown->setFocusPolicy(Qt::NoFocus);
    // As tall as the edit box, its two halves the arrows, right beside it.
    const int height = buddy.sizeHint().height();
    for (QToolButton* button : {m_pUp, m_pDown})
        button->setFixedSize(height * 3 / 4, height / 2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pUp);
    layout->addWidget(m_pDown);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // SetPos clamps, so at either end of the range a click leaves the number where it is.
    connect(m_pUp, &QToolButton::clicked, this, [this] { SetPos(m_nPos + 1); });
    connect(m_pDown, &QToolButton::clicked, this, [this] { SetPos(m_nPos - 1); });
}

// A high below low is raised to low, because std::clamp needs its bounds in order: SetRange(1, 0),
// as with a frame count of 0, becomes 1 to 1. The position is not adjusted until the next SetPos.
void CUpDown::SetRange(int low, int high) {
    m_nLow = low;
    m_nHigh = std::max(low, high);
}

// Clamps to the current range and replaces the text of the edit box, whatever was typed there.
void CUpDown::SetPos(int position) {
    m_nPos = std::clamp(position, m_nLow, m_nHigh);
    m_buddy.setText(QString::number(m_nPos));
}

CGifAnimePage::CGifAnimePage(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QString::fromUtf8("GIFアニメーションの設定"));
    auto* layout = new QVBoxLayout(this);

    auto* frames = new QGroupBox(QString::fromUtf8("保存ﾌﾚｰﾑの指定"), this);
    auto* framesLayout = new QGridLayout(frames);
    // The position in this array is the value passed to OnSelect and the index into m_pSelect, so
    // the order has to agree with the SAVE_ constants.
    const char* const selectTexts[] = {"すべてのﾌﾚｰﾑ(&A)", "現在のﾌﾚｰﾑ(&C)", "指定したﾌﾚｰﾑ(&R)"};
    for (int i = 0; i < 3; ++i) {
        m_pSelect[i] = new QRadioButton(QString::fromUtf8(selectTexts[i]), frames);
        m_pSelect[i]->setObjectName(QStringLiteral("Control%1").arg(1011 + i));
        connect(m_pSelect[i], &QRadioButton::clicked, this, [this, i] { OnSelect(i); });
        framesLayout->addWidget(m_pSelect[i], i, 0);
    }
    // A number box wide enough for five digits with its arrows beside it.
    const auto numberBox = [this](QWidget* box, int id, QLineEdit*& edit, CUpDown*& spin) {
        edit = new QLineEdit(box);
        edit->setObjectName(QStringLiteral("Control%1").arg(id));
        // Routes the box's key presses and focus changes through eventFilter.
        edit->installEventFilter(this);
        edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
        spin = new CUpDown(*edit, box);
        spin->setObjectName(QStringLiteral("Control%1").arg(id + 2));
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        row->addWidget(edit);
        row->addWidget(spin);
        row->addStretch(1);
        return row;
    };
    const auto addEdit = [numberBox](QWidget* box, QGridLayout* grid, int row, int id, QLineEdit*& edit,
                                     CUpDown*& spin) {
        grid->addLayout(numberBox(box, id, edit, spin), row, 2);
    };
    framesLayout->addWidget(new QLabel(QString::fromUtf8("開始ﾌﾚｰﾑ"), frames), 3, 1);
    addEdit(frames, framesLayout, 3, 1014, m_pStart, m_pStartSpin);
    framesLayout->addWidget(new QLabel(QString::fromUtf8("終了ﾌﾚｰﾑ"), frames), 4, 1);
    addEdit(frames, framesLayout, 4, 1015, m_pEnd, m_pEndSpin);
    layout->addWidget(frames);

    auto* interval = new QGroupBox(QString::fromUtf8("ﾌﾚｰﾑ間隔"), this);
    auto* intervalLayout = new QGridLayout(interval);
    QHBoxLayout* intervalRow = numberBox(interval, 1018, m_pInterval, m_pIntervalSpin);
    // Position 2 lies after the edit box and the arrows and before the stretch, which keeps the
    // unit next to the number.
    intervalRow->insertWidget(2, new QLabel(QString::fromUtf8(" ×10 (ミリ秒)"), interval));
    intervalLayout->addLayout(intervalRow, 0, 0);
    layout->addWidget(interval);

    auto* loop = new QGroupBox(QString::fromUtf8("ﾙｰﾌﾟの設定"), this);
    auto* loopLayout = new QVBoxLayout(loop);
    m_pLoop = new QCheckBox(QString::fromUtf8("ﾙｰﾌﾟする"), loop);
    m_pLoop->setObjectName(QStringLiteral("Control1020"));
    // The field has the opposite sense of the box: ticked stores 0. The clicked signal comes from
    // the user's action and not from setChecked, so OnInitDialog does not write the field back.
    connect(m_pLoop, &QCheckBox::clicked, this, [this](bool ticked) { m_bNoLoop = ticked ? 0 : 1; });
    loopLayout->addWidget(m_pLoop);
    layout->addWidget(loop);
    // Not a loop setting: below the groups.
    m_pOptimize = new QCheckBox(QString::fromUtf8("ﾌﾚｰﾑを最適化する(&Z)"), this);
    m_pOptimize->setObjectName(QStringLiteral("Control1032"));
    connect(m_pOptimize, &QCheckBox::clicked, this, [this](bool ticked) { m_bOptimize = ticked ? 1 : 0; });
    layout->addWidget(m_pOptimize);
}

// Each range is set before its position, since SetPos clamps to the range in force: with 10
// frames, a stored end of 25 is shown as 10.
void CGifAnimePage::OnInitDialog() {
    m_pStartSpin->SetRange(1, m_nFrameCount);
    m_pStartSpin->SetPos(m_nStartFrame);
    m_pEndSpin->SetRange(1, m_nFrameCount);
    m_pEndSpin->SetPos(m_nEndFrame);
    m_pIntervalSpin->SetRange(0, 255);
    // The field counts milliseconds and the box tens of them, so 100 is shown as 10. The division
    // drops a remainder: 105 is shown as 10 too.
    m_pIntervalSpin->SetPos(m_nInterval / 10);
    // Any value other than the first two kinds counts as a range, so select is one of the kinds
    // that have a button.
    const int32_t select =
        m_nFrameSelect == SAVE_ALL || m_nFrameSelect == SAVE_CURRENT ? m_nFrameSelect : SAVE_RANGE;
    m_pSelect[select]->setChecked(true);
    // Needed besides setChecked, which emits no clicked signal: this enables or disables the
    // number boxes.
    OnSelect(select);
    m_pLoop->setChecked(m_bNoLoop == 0);
    m_pOptimize->setChecked(m_bOptimize != 0);
    SetGifFlags(m_nGifFlags);
}

void CGifAnimePage::SetGifFlags(int32_t flags) {
    m_nGifFlags = flags;
    m_pOptimize->setEnabled(DisposalAllowsOptimize(flags));
}

// The number boxes and their arrows work only for a range. The start and end stored so far are
// kept when another kind is chosen.
void CGifAnimePage::OnSelect(int32_t select) {
    const bool range = select == SAVE_RANGE;
    for (QWidget* control : {static_cast<QWidget*>(m_pStart), static_cast<QWidget*>(m_pEnd),
                             static_cast<QWidget*>(m_pStartSpin), static_cast<QWidget*>(m_pEndSpin)})
        control->setEnabled(range);
    m_nFrameSelect = select;
}

// Takes the number from the box that was left. Text that is empty or no number counts as 0, the
// result of a failed toInt.
void CGifAnimePage::OnKillFocus(int id) {
    switch (id) {
    case 1014:
    case 1015:
        if (id == 1014)
            m_nStartFrame = m_pStart->text().toInt();
        else
            m_nEndFrame = m_pEnd->text().toInt();
        // Compared unsigned: a negative end counts as very large.
        if (uint32_t(m_nEndFrame) < uint32_t(m_nStartFrame)) {
            // The end follows the start: start 8 with end 5 gives end 8, whichever of the two
            // boxes was left.
            m_nEndFrame = m_nStartFrame;
            m_pEndSpin->SetPos(m_nEndFrame);
        }
        break;
    case 1018:
        // The reverse of the division in OnInitDialog: 12 in the box is stored as 120.
        m_nInterval = m_pInterval->text().toInt() * 10;
        break;
    default:
        break;
    }
}

bool CGifAnimePage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // A watched object other than the three boxes gives null, and its keys go on unchanged.
        CUpDown* spin = watched == m_pStart      ? m_pStartSpin
                        : watched == m_pEnd      ? m_pEndSpin
                        : watched == m_pInterval ? m_pIntervalSpin
                                                 : nullptr;
        if (spin && (key == Qt::Key_Up || key == Qt::Key_Down)) {
            // From the number typed, if any.
            bool typed = false;
            const int number = static_cast<QLineEdit*>(watched)->text().toInt(&typed);
            // 12 typed and Up gives 13, even if the arrows last stood at 5. With an empty box the
            // step starts from the last position. SetPos clamps the result.
            spin->SetPos((typed ? number : spin->Pos()) + (key == Qt::Key_Up ? 1 : -1));
            // Stops the key here, so the edit box does not act on it as well.
            return true;
        }
    }
    // The number is stored but the event still goes on, because the line edit needs it for its own
    // focus handling.
    if (event->type() == QEvent::FocusOut) {
        if (watched == m_pStart)
            OnKillFocus(1014);
        else if (watched == m_pEnd)
            OnKillFocus(1015);
        else if (watched == m_pInterval)
            OnKillFocus(1018);
    }
    return QWidget::eventFilter(watched, event);
}
