/*
 * Asks whether to overwrite an existing file or add to it and keeps the answer in m_nChoice, which
 * the caller may preset. The first showing ticks the matching button; from then on a click writes
 * the choice at once. After Cancel m_nChoice may therefore have changed, and only the dialog's
 * result tells whether it counts.
 */
#include "dialogs/OverwriteDlg.h"
#include "qt/DialogLooks.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

COverwriteDlg::COverwriteDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8("ファイルの上書き方法の確認"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromUtf8("ファイルはすでに存在します。"), this));
    layout->addWidget(new QLabel(QString::fromUtf8("書き込みの方法を指定してください。"), this));
    m_pOverwrite = new QRadioButton(QString::fromUtf8("ファイルに上書きする"), this);
    m_pAppend = new QRadioButton(QString::fromUtf8("ファイルに追加する"), this);
    m_pOverwrite->setObjectName(QStringLiteral("Control1011"));
    m_pAppend->setObjectName(QStringLiteral("Control1012"));
    auto* group = new QButtonGroup(this);
    // The button ids are the values stored in m_nChoice, so the click handler needs no
    // translation.
    group->addButton(m_pOverwrite, 0);
    group->addButton(m_pAppend, 1);
    layout->addWidget(m_pOverwrite);
    layout->addWidget(m_pAppend);
    connect(group, &QButtonGroup::idClicked, this, [this](int id) { m_nChoice = id; });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("ｷｬﾝｾﾙ"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    MakeFixedSizeDialog(*this);
}

// Any choice but 1 ticks the overwrite button. setChecked emits no idClicked, so m_nChoice is not
// written here.
void COverwriteDlg::OnInitDialog() {
    m_bInitialized = true;
    (m_nChoice == 1 ? m_pAppend : m_pOverwrite)->setChecked(true);
}

void COverwriteDlg::showEvent(QShowEvent* event) {
    // Later showings keep the button the user last ticked.
    if (!m_bInitialized)
        OnInitDialog();
    QDialog::showEvent(event);
}
