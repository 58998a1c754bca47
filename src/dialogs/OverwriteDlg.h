#pragma once

#include <QDialog>

#include <cstdint>

class QRadioButton;

// Asks how to write to a file that exists: overwrite it (0) or add to it (1).
class COverwriteDlg : public QDialog {
    Q_OBJECT

public:
    explicit COverwriteDlg(QWidget* parent = nullptr);

    QRadioButton* OverwriteButton() const { return m_pOverwrite; }
    QRadioButton* AppendButton() const { return m_pAppend; }
    // Selects the radio button of m_nChoice; done when the dialog is shown.
    void OnInitDialog();

    int32_t m_nChoice = 0;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QRadioButton* m_pOverwrite = nullptr; // control 1011
    QRadioButton* m_pAppend = nullptr;    // control 1012
    bool m_bInitialized = false;
};
