#pragma once

#include "dialogs/PalettePage.h"

#include <QDialog>

class CFrameDoc;
class CGifAnimePage;
class QTabWidget;

// The save-settings dialog: the palette page and the GIF page on a tab control. The values are
// copied into the pages when it initialises and back out of them when it ends, OK or Cancel.
class CSaveSettingsDlg : public QDialog {
    Q_OBJECT

public:
    CSaveSettingsDlg(const DibSource& source, DialogRunner runColorDialog, QWidget* parent = nullptr);

    void OnInitDialog();
    void done(int result) override;

    QTabWidget* Tabs() const { return m_pTabs; }
    CPalettePage* PalettePage() const { return m_pPalettePage; }
    CGifAnimePage* GifPage() const { return m_pGifPage; }

    SaveSettings m_save;
    uint32_t m_dwFlags = 0;
    Palette m_palette = {};
    int32_t m_nFrameCount = 0;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The keyboard focus on the first control of the page that takes it.
    void FocusFirstControl(int page);
    DibSource m_source;
    DialogRunner m_runColorDialog;
    QTabWidget* m_pTabs = nullptr;
    CPalettePage* m_pPalettePage = nullptr;
    CGifAnimePage* m_pGifPage = nullptr;
};

// The document's share: the 8-bit reset, the values in, the dialog, and on OK the values out.
// False when the dialog did not end with OK or the picture cannot be read.
[[nodiscard]] bool RunSaveSettingsDialog(CFrameDoc& doc, const DialogRunner& run, QWidget* parent);
