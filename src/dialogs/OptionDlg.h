#pragma once

#include <QDialog>

class QCheckBox;

// The option dialog: whether movie frames are taken by screen capture.
class COptionDlg : public QDialog {
    Q_OBJECT

public:
    explicit COptionDlg(QWidget* parent = nullptr);

    QCheckBox* CheckBox() const { return m_pCheck; }
    // Ticks the check box from the value; done when the dialog is shown.
    void OnInitDialog();
    void accept() override;

    int m_nValue = 0;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCheckBox* m_pCheck = nullptr; // control 1020
    bool m_bInitialized = false;
};
