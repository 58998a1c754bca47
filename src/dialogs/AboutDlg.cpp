/*
 * Builds the About box and animates its icon with a one-second timer. Timer events reach
 * timerEvent, which translates Qt's timer id into the dialog's own and calls OnTimer; m_nTick is
 * the position in the cycle that decides when SetIcon swaps the picture.
 */
#include "dialogs/AboutDlg.h"

#include "qt/CommandIds.h"
#include "qt/DialogLooks.h"
#include "qt/Resources.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace {

constexpr int kIconMain = 128;
constexpr int kIconSecond = 139;
constexpr int kIconTickMilliseconds = 1000;
constexpr int kIconPixels = 32;

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent), m_timers(*this) {
    // Comes before SetIcon, which loads its picture from a resource path.
    InitTarvoResources();
    setWindowTitle(QString::fromUtf8("Tarvo のﾊﾞｰｼﾞｮﾝ情報"));
    m_pIcon = new QLabel(this);
    m_pIcon->setObjectName(QStringLiteral("Control1000"));
    m_pIcon->setFixedSize(kIconPixels, kIconPixels);
    auto* text = new QLabel(QStringLiteral("Tarvo Version %1").arg(QStringLiteral(TARVO_VERSION)), this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* row = new QHBoxLayout;
    row->addWidget(m_pIcon);
    row->addSpacing(12);
    row->addWidget(text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);

    SetIcon(kIconMain);
    m_nTick = 0;
    m_timers.SetTimer(IDT_ABOUT_ICON, kIconTickMilliseconds);
    MakeFixedSizeDialog(*this);
}

CAboutDlg::~CAboutDlg() {
    m_timers.KillTimer(IDT_ABOUT_ICON);
}

void CAboutDlg::SetIcon(int iconId) {
    m_pIcon->setPixmap(QIcon(QStringLiteral(":/icons/tarvo-%1.png").arg(iconId)).pixmap(kIconPixels));
    m_nShownIcon = iconId;
}

// The counter runs from 0 to 7 and back. The tick that finds 1 shows the second icon and the next
// one, finding 2, restores the main icon. Ticks that find 0 or 3 to 6 only count on, and 7 returns
// to 0.
void CAboutDlg::OnTimer(int id) {
    if (id != IDT_ABOUT_ICON)
        return;
    switch (m_nTick) {
    case 1:
        SetIcon(kIconSecond);
        m_nTick = 2;
        break;
    case 2:
        SetIcon(kIconMain);
        m_nTick = 3;
        break;
    case 7:
        m_nTick = 0;
        break;
    default:
        ++m_nTick;
        break;
    }
}

void CAboutDlg::timerEvent(QTimerEvent* event) {
    const int id = m_timers.IdOf(event->timerId());
    // 0 stands for a timer that is not one of the dialog's own. The event goes on to QDialog in
    // either case.
    if (id != 0)
        OnTimer(id);
    QDialog::timerEvent(event);
}
