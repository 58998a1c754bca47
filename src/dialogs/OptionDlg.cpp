/*
 * Carries three switches between int fields and check boxes. The caller sets the fields before the
 * dialog is shown, and the first showEvent copies them into the boxes. Only accept copies the
 * boxes back, as 0 or 1, so Cancel leaves the fields as they were.
 */
#include "dialogs/OptionDlg.h"
#include "qt/DialogLooks.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

COptionDlg::COptionDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8("ｵﾌﾟｼｮﾝ"));
    m_pCheck = new QCheckBox(QString::fromUtf8("画像データの取得にチャプチャを使う"), this);
    m_pCheck->setObjectName(QStringLiteral("Control1020"));
    m_pAnyPalette = new QCheckBox(QString::fromUtf8("256色未満のGIFと1024フレームを超えるGIFも開く"), this);
    m_pAnyPalette->setObjectName(QStringLiteral("AnyPalette"));
    m_pFastSave = new QCheckBox(QString::fromUtf8("画像の保存を最高速で行う"), this);
    m_pFastSave->setObjectName(QStringLiteral("FastSave"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("ｷｬﾝｾﾙ"));
    connect(buttons, &QDialogButtonBox::accepted, this, &COptionDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pCheck);
    layout->addWidget(m_pAnyPalette);
    layout->addWidget(m_pFastSave);
    layout->addWidget(buttons);
    MakeFixedSizeDialog(*this);
}

void COptionDlg::OnInitDialog() {
    // Any nonzero value ticks its box; after OK it has become 1.
    m_pCheck->setChecked(m_nValue != 0);
    m_pAnyPalette->setChecked(m_nAnyPalette != 0);
    m_pFastSave->setChecked(m_nFastSave != 0);
    m_bInitialized = true;
}

void COptionDlg::showEvent(QShowEvent* event) {
    // Done once, so hiding the dialog and showing it again does not undo the user's ticks.
    if (!m_bInitialized)
        OnInitDialog();
    QDialog::showEvent(event);
}

void COptionDlg::accept() {
    // The fields are filled before QDialog::accept ends the dialog, so they are ready when the
    // caller goes on.
    m_nValue = m_pCheck->isChecked() ? 1 : 0;
    m_nAnyPalette = m_pAnyPalette->isChecked() ? 1 : 0;
    m_nFastSave = m_pFastSave->isChecked() ? 1 : 0;
    QDialog::accept();
}
