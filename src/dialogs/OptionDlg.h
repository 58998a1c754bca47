#pragma once

#include <QDialog>

class QCheckBox;

// The option dialog: whether movie frames are taken by screen capture, whether GIFs of any global
// colour table size and of any length open, and whether saves run at full speed.
class COptionDlg : public QDialog {
    Q_OBJECT

public:
    explicit COptionDlg(QWidget* parent = nullptr);

    QCheckBox* CheckBox() const { return m_pCheck; }
    QCheckBox* AnyPaletteCheckBox() const { return m_pAnyPalette; }
    QCheckBox* FastSaveCheckBox() const { return m_pFastSave; }
    // Ticks the check box from the value; done when the dialog is shown.
    void OnInitDialog();
    void accept() override;

    int m_nValue = 0;
    int m_nAnyPalette = 0;
    int m_nFastSave = 0;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCheckBox* m_pCheck = nullptr; // control 1020
    QCheckBox* m_pAnyPalette = nullptr;
    QCheckBox* m_pFastSave = nullptr;
    bool m_bInitialized = false;
};
