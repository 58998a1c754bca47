/*
 * Runs the save-settings dialog as a round trip of copies: document to dialog, dialog to its two
 * tab pages, and back again. RunSaveSettingsDialog fills the dialog's public members, the first
 * show passes them to newly made pages, and done collects the pages' values before the dialog
 * ends. Collecting happens on Cancel too, so the decision to keep the edits lies with
 * RunSaveSettingsDialog, which writes to the document's settings only after Accepted. The GIF
 * flags are shared by both pages, and a signal from the palette page carries its changes to the
 * GIF page.
 */
#include "dialogs/SaveSettingsDlg.h"

#include "dialogs/GifAnimePage.h"
#include "documents/FrameDoc.h"
#include "documents/Palette.h"
#include "qt/DialogLooks.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstring>

// Builds only the tab control and the buttons. The pages wait for OnInitDialog because the caller
// fills m_save, m_palette and the other values after construction.
CSaveSettingsDlg::CSaveSettingsDlg(const DibSource& source, DialogRunner runColorDialog, QWidget* parent)
    : QDialog(parent), m_source(source), m_runColorDialog(std::move(runColorDialog)) {
    setWindowTitle(QString::fromUtf8("保存画像の設定"));
    m_pTabs = new QTabWidget(this);
    m_pTabs->setObjectName(QStringLiteral("Control1021"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("ｷｬﾝｾﾙ"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pTabs);
    layout->addWidget(buttons);
    ShowCloseButtonOnly(*this);
}

void CSaveSettingsDlg::OnInitDialog() {
    // Showing the dialog again, or calling this before the show, must not add a second pair of
    // tabs or overwrite edits with the starting values.
    if (m_pPalettePage)
        return;
    m_pPalettePage = new CPalettePage(m_source, m_runColorDialog);
    // Palette is an array type, which cannot be assigned, hence the memcpy.
    std::memcpy(m_pPalettePage->m_palette, m_palette, sizeof m_palette);
    m_pPalettePage->m_dwFlags = m_dwFlags;
    m_pPalettePage->m_nAdjust[0] = m_save.nAdjustRed;
    m_pPalettePage->m_nAdjust[1] = m_save.nAdjustGreen;
    m_pPalettePage->m_nAdjust[2] = m_save.nAdjustBlue;
    m_pPalettePage->m_nBackground = m_save.nBackground;
    m_pPalettePage->m_nTransparent = m_save.nTransparent;
    m_pPalettePage->m_nGifFlags = m_save.nGifFlags;
    m_pPalettePage->m_nQualityColors = m_save.nQualityColors;
    m_pPalettePage->m_bQualityLocal = m_save.bQualityLocal;
    m_pPalettePage->m_nDither = m_save.nDither;
    m_pPalettePage->m_nLossy = m_save.nLossy;
    m_pGifPage = new CGifAnimePage;
    m_pGifPage->m_nFrameSelect = m_save.nFrameSelect;
    m_pGifPage->m_nStartFrame = m_save.nStartFrame;
    m_pGifPage->m_nEndFrame = m_save.nEndFrame;
    m_pGifPage->m_nInterval = m_save.nInterval;
    m_pGifPage->m_bNoLoop = m_save.bNoLoop;
    m_pGifPage->m_nFrameCount = m_nFrameCount;
    m_pGifPage->m_bOptimize = m_save.bOptimize;
    m_pGifPage->m_nGifFlags = m_save.nGifFlags;
    // Connected before the pages initialise, so a flag change signalled from then on reaches the
    // GIF page.
    connect(m_pPalettePage, &CPalettePage::GifFlagsChanged, m_pGifPage, &CGifAnimePage::SetGifFlags);
    // The pages are created without a parent; addTab gives them one, and with it their ownership.
    m_pTabs->addTab(m_pPalettePage, m_pPalettePage->windowTitle());
    m_pTabs->addTab(m_pGifPage, m_pGifPage->windowTitle());
    m_pPalettePage->OnInitDialog();
    m_pGifPage->OnInitDialog();
    m_pTabs->setCurrentIndex(0);
    // The keys go through the page shown, then OK and ｷｬﾝｾﾙ; a page brought up by Ctrl+Tab takes the
    // focus on its first control.
    QWidget* last = m_pTabs;
    QWidget* start = m_pTabs->tabBar();
    // The focus chain is a ring, so the walk ends on returning to the tab bar. The buttons are
    // older than the pages and would come before them in the tab order; they are moved behind the
    // last page control found.
    for (QWidget* control = start->nextInFocusChain(); control != start;
         control = control->nextInFocusChain()) {
        if (m_pPalettePage->isAncestorOf(control) || m_pGifPage->isAncestorOf(control))
            last = control;
    }
    if (auto* buttons = findChild<QDialogButtonBox*>()) {
        QWidget::setTabOrder(last, buttons->button(QDialogButtonBox::Ok));
        QWidget::setTabOrder(buttons->button(QDialogButtonBox::Ok),
                             buttons->button(QDialogButtonBox::Cancel));
    }
    // Once the page is shown: a hidden control takes no focus.
    connect(
        m_pTabs, &QTabWidget::currentChanged, this,
        [this](int index) {
            // With the focus outside this dialog, or nowhere, a page change leaves it alone.
            if (isAncestorOf(QApplication::focusWidget()))
                FocusFirstControl(index);
        },
        Qt::QueuedConnection);
    FocusFirstControl(0);
    MakeFixedSizeDialog(*this);
}

void CSaveSettingsDlg::FocusFirstControl(int page) {
    // An index without a page, such as the -1 of an empty tab control, gives null.
    QWidget* shown = m_pTabs->widget(page);
    if (!shown)
        return;
    // The page's controls in the order Tab takes them, from the tab bar on.
    QWidget* start = m_pTabs->tabBar();
    for (QWidget* control = start->nextInFocusChain(); control != start;
         control = control->nextInFocusChain()) {
        // isVisibleTo ignores that the dialog itself may still be hidden, as it is on the first
        // call from OnInitDialog; isVisible would reject every control then. The policy test is on
        // a bit: StrongFocus (11) contains TabFocus (1), ClickFocus (2) does not.
        if (shown->isAncestorOf(control) && (control->focusPolicy() & Qt::TabFocus) && control->isEnabled() &&
            control->isVisibleTo(shown)) {
            control->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void CSaveSettingsDlg::showEvent(QShowEvent* event) {
    OnInitDialog();
    QDialog::showEvent(event);
}

// OK, Cancel and closing the window all arrive here. Without pages, the members keep the values
// the caller gave.
void CSaveSettingsDlg::done(int result) {
    if (m_pPalettePage) {
        std::memcpy(m_palette, m_pPalettePage->m_palette, sizeof m_palette);
        m_dwFlags = m_pPalettePage->m_dwFlags;
        m_save.nAdjustRed = m_pPalettePage->m_nAdjust[0];
        m_save.nAdjustGreen = m_pPalettePage->m_nAdjust[1];
        m_save.nAdjustBlue = m_pPalettePage->m_nAdjust[2];
        m_save.nBackground = m_pPalettePage->m_nBackground;
        m_save.nTransparent = m_pPalettePage->m_nTransparent;
        // Both pages received these flags, but only the palette page's value is taken back.
        m_save.nGifFlags = m_pPalettePage->m_nGifFlags;
        m_save.nQualityColors = m_pPalettePage->m_nQualityColors;
        m_save.bQualityLocal = m_pPalettePage->m_bQualityLocal;
        m_save.nDither = m_pPalettePage->m_nDither;
        m_save.nLossy = m_pPalettePage->m_nLossy;
    }
    if (m_pGifPage) {
        m_save.nFrameSelect = m_pGifPage->m_nFrameSelect;
        m_save.nStartFrame = m_pGifPage->m_nStartFrame;
        m_save.nEndFrame = m_pGifPage->m_nEndFrame;
        m_save.nInterval = m_pGifPage->m_nInterval;
        m_save.bNoLoop = m_pGifPage->m_bNoLoop;
        m_save.bOptimize = m_pGifPage->m_bOptimize;
    }
    QDialog::done(result);
}

bool RunSaveSettingsDialog(CFrameDoc& doc, const DialogRunner& run, QWidget* parent) {
    // Declared before the dialog and so destroyed after it: the picture stays locked while the
    // dialog uses the source taken from it.
    LockedFrame frame(doc.m_image);
    if (!frame)
        return false;
    // Comes before the copies below, so the dialog starts from the document as this call leaves
    // it.
    TakePictureColorTable(doc, *frame.Info());
    CSaveSettingsDlg dialog(frame.Source(), run, parent);
    dialog.m_save = doc.m_save;
    dialog.m_dwFlags = doc.m_dwFlags;
    std::memcpy(dialog.m_palette, doc.m_outputPalette, sizeof dialog.m_palette);
    dialog.m_nFrameCount = doc.m_nFrameCount;
    if (run(dialog) != QDialog::Accepted)
        return false;
    // Settings that no page edits survive, since dialog.m_save began as a copy of the document's.
    doc.m_save = dialog.m_save;
    // The effect bits stay the document's.
    doc.m_dwFlags = (doc.m_dwFlags & ~FDF_PAL_MASK) | (dialog.m_dwFlags & FDF_PAL_MASK);
    std::memcpy(doc.m_outputPalette, dialog.m_palette, sizeof dialog.m_palette);
    return true;
}
