/*
 * Drives the save settings dialog and the colour dialog it opens, then checks what reached the
 * document's settings and palette. Most tests send ID_SAVE_SETTINGS with a callback in onExec: the
 * fake Exec shows the dialog, runs the callback and rejects the dialog if it is still visible, so
 * a callback that wants OK must accept it itself. Results are read from the document after the
 * command returns, or carried out of the callback in captured locals. The range, colour grid and
 * preview size tests need no document and call the page or dialog directly.
 */
#include "GuiTests.h"
#include "SaveFixtures.h"

#include <QSpinBox>

using namespace save_test;

// Qt Test finds the private slots through the meta-object and runs them as tests; a slot with a
// matching _data slot runs once per row of that table. The class has no fields, so no test depends
// on what another left behind.
class SaveSettingsTest : public QObject {
    Q_OBJECT

private slots:
    // An 8-bit picture's own colour table becomes the output palette as the dialog opens, even when it
    // ends with Cancel.
    void eightBitReset() {
        // The document is first given the standard palette and mode, so that the optimal mode and
        // the GIF's colours found later can only come from opening the dialog.
        SavingGif gif;
        QVERIFY(gif.view);
        CGifDoc& doc = gif.Doc();
        BuildStandardPalette(doc.m_outputPalette);
        doc.SetPaletteMode(FDF_PAL_STANDARD);
        bool seen = false;
        // The callback presses neither OK nor Cancel, so Exec rejects the dialog when it returns.
        // The checks after the command therefore describe the cancelled case.
        gif.dialogs.onExec = [&](QDialog& dialog) {
            auto& settings = static_cast<CSaveSettingsDlg&>(dialog);
            QCOMPARE(settings.Tabs()->count(), 2);
            QCOMPARE(settings.Tabs()->tabText(0), QString::fromUtf8("256色パレットの設定"));
            QCOMPARE(settings.Tabs()->tabText(1), QString::fromUtf8("GIFアニメーションの設定"));
            QCOMPARE(settings.PalettePage()->m_dwFlags & FDF_PAL_MASK, FDF_PAL_OPTIMAL);
            QVERIFY(SameColor(settings.PalettePage()->Preview()->Colors()[3], GifColor(3)));
            seen = true;
        };
        gif.fixture.Frame().SendCommand(ID_SAVE_SETTINGS);
        // A failed check inside the callback returns from the callback only, not from the test.
        // The flag is set on the callback's last line, so it shows that the dialog opened and that
        // its checks were all passed.
        QVERIFY(seen);
        QCOMPARE(doc.m_dwFlags & FDF_PAL_MASK, FDF_PAL_OPTIMAL);
        QVERIFY(SameColor(doc.m_outputPalette[7], GifColor(7)));
    }

    // Cancel keeps everything, after "最適(&O)" changed the page.
    void cancelKeepsSettings() {
        SavingGif gif;
        QVERIFY(gif.view);
        // This test needs a full-colour picture: an 8-bit one has its output palette replaced as
        // the dialog opens, and the comparison with the palette saved beforehand would then fail
        // even though Cancel worked.
        QVERIFY(gif.fixture.app->OpenDocumentFile(gif.fixture.Write(MakePatternBmp(20, 10), "pattern.bmp")));
        CBmpView* bmp = gif.fixture.ActiveView<CBmpView>();
        QVERIFY(bmp);
        // The fixture gave its fake dialogs to the GIF view's saver. The BMP view is now the
        // active one and has its own saver, so it must be given them too before the command is
        // sent.
        bmp->Saver().SetDialogs(&gif.dialogs);
        CFrameDoc& doc = bmp->GetDocument();
        // The palette is an array and cannot be assigned, so its bytes are copied. Both snapshots
        // are taken before the command, because doc refers to the live document.
        Palette before;
        std::memcpy(before, doc.m_outputPalette, sizeof before);
        const SaveSettings saveBefore = doc.m_save;
        bool changed = false;
        gif.dialogs.onExec = [&](QDialog& dialog) {
            auto& settings = static_cast<CSaveSettingsDlg&>(dialog);
            QTest::mouseClick(Button(*settings.PalettePage(), 1009), Qt::LeftButton);
            // Records that the page's palette really differs from the document's before Cancel;
            // without that difference the comparison at the end would prove nothing.
            changed = !SamePalette(settings.PalettePage()->m_palette, before);
            TypeAndLeave(settings.GifPage()->IntervalEdit(), QStringLiteral("7"));
            // The Cancel button is looked up by its caption. The click closes the dialog, so Exec
            // finds it hidden and does not reject it a second time.
            for (QPushButton* button : settings.findChildren<QPushButton*>())
                if (button->text() == QString::fromUtf8("ｷｬﾝｾﾙ"))
                    QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(settings.result(), int(QDialog::Rejected));
        };
        gif.fixture.Frame().SendCommand(ID_SAVE_SETTINGS);
        QVERIFY(changed);
        QCOMPARE(doc.m_dwFlags & FDF_PAL_MASK, FDF_PAL_STANDARD);
        QVERIFY(SamePalette(doc.m_outputPalette, before));
        QCOMPARE(doc.m_save.nInterval, saveBefore.nInterval);
    }

    // The red bar at +255 turns every preview entry red; "標準(&S)" then shows the standard palette
    // with the three bars at 0.
    void adjustThenStandard() {
        // The expected palette is built apart from the dialog, so the preview is compared with a
        // table the page cannot have altered.
        Palette standard;
        BuildStandardPalette(standard);
        SavingGif gif;
        QVERIFY(gif.view);
        QVERIFY(gif.fixture.app->OpenDocumentFile(gif.fixture.Write(MakePatternBmp(20, 10), "pattern.bmp")));
        CBmpView* bmp = gif.fixture.ActiveView<CBmpView>();
        QVERIFY(bmp);
        bmp->Saver().SetDialogs(&gif.dialogs);
        gif.dialogs.onExec = [&](QDialog& dialog) {
            CPalettePage* page = static_cast<CSaveSettingsDlg&>(dialog).PalettePage();
            // Bars 0, 1 and 2 are red, green and blue. triggerAction moves a bar the way a user's
            // click does: one page step takes green from 0 to 16, and the maximum takes red to
            // 255.
            page->AdjustBar(1)->triggerAction(QAbstractSlider::SliderPageStepAdd);
            QCOMPARE(page->AdjustBar(1)->value(), 16);
            page->AdjustBar(0)->triggerAction(QAbstractSlider::SliderToMaximum);
            QCOMPARE(page->AdjustBar(0)->value(), 255);
            QCOMPARE(page->AdjustEdit(0)->text(), QStringLiteral("255"));
            // Adjusted channels are clamped to 255. Any red value plus 255 reaches the limit,
            // while green moves by 16: 100 becomes 116, and 250 would be 266 and stays at 255.
            for (int i = 0; i < 256; ++i) {
                QCOMPARE(int(page->Preview()->Colors()[i].rgbRed), 255);
                QCOMPARE(int(page->Preview()->Colors()[i].rgbGreen),
                         std::min(255, standard[i].rgbGreen + 16));
            }
            QTest::mouseClick(Button(*page, 1007), Qt::LeftButton);
            QVERIFY(SamePalette(page->Preview()->Colors(), standard));
            for (int c = 0; c < 3; ++c) {
                QCOMPARE(page->AdjustBar(c)->value(), 0);
                QCOMPARE(page->AdjustEdit(c)->text(), QStringLiteral("0"));
            }
            // One step down after the reset leaves blue at -1. Saved as 0, 0 and -1, the three
            // values show that OK stores the bars as they stand, negative values included, and
            // nothing of the earlier 255 and 16.
            page->AdjustBar(2)->triggerAction(QAbstractSlider::SliderSingleStepSub);
            dialog.accept();
        };
        gif.fixture.Frame().SendCommand(ID_SAVE_SETTINGS);
        const SaveSettings& save = bmp->GetDocument().m_save;
        QCOMPARE(save.nAdjustRed, 0);
        QCOMPARE(save.nAdjustGreen, 0);
        QCOMPARE(save.nAdjustBlue, -1);
    }

    // Tab goes through each page as its controls are laid out, then OK and ｷｬﾝｾﾙ; a page brought up
    // by Ctrl+Tab starts on its first control; the number boxes are one stop each and step by Up and
    // Down; the colour bars step by the arrow keys.
    void keyboardOrder() {
        SavingGif gif;
        QVERIFY(gif.view);
        QStringList palette, gifPage;
        int stepped = -1;
        QString interval;
        gif.dialogs.onExec = [&](QDialog& dialog) {
            auto& settings = static_cast<CSaveSettingsDlg&>(dialog);
            // Keyboard focus exists only in an active window, so the dialog is activated and
            // waited for before any key is sent.
            QApplication::setActiveWindow(&dialog);
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
            // The focus starts on the first control of the palette page.
            QTRY_COMPARE(QApplication::focusWidget(), Button(*settings.PalettePage(), 1007));
            // Notes the focused widget first and presses Tab afterwards, so the starting control
            // is the first name in the list and the focus ends one stop past the last. A button
            // without an object name is listed by its caption, which is how OK and ｷｬﾝｾﾙ get into
            // the expected text.
            const auto chain = [](QStringList& names, int steps) {
                for (int i = 0; i < steps && QApplication::focusWidget(); ++i) {
                    QWidget* focus = QApplication::focusWidget();
                    const auto* button = qobject_cast<QAbstractButton*>(focus);
                    names << (focus->objectName().isEmpty() && button ? button->text() : focus->objectName());
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                }
            };
            // Fifteen steps cover twelve controls of the page, the two dialog buttons and the tab
            // bar.
            chain(palette, 15);
            // As Ctrl+Tab does (driven through the real keys by the end-to-end test).
            settings.Tabs()->setCurrentIndex(1);
            QTRY_VERIFY2(settings.GifPage()->isAncestorOf(QApplication::focusWidget()),
                         qPrintable(QApplication::focusWidget()->objectName()));
            // A single step notes the control that received the focus when the page came up,
            // expected to be Control1011.
            chain(gifPage, 1);
            settings.Tabs()->setCurrentIndex(0);
            // The bar starts at 0, so two presses of the right arrow give 2.
            settings.PalettePage()->AdjustBar(0)->setFocus(Qt::TabFocusReason);
            QTest::keyClick(settings.PalettePage()->AdjustBar(0), Qt::Key_Right);
            QTest::keyClick(settings.PalettePage()->AdjustBar(0), Qt::Key_Right);
            stepped = settings.PalettePage()->AdjustBar(0)->value();
            settings.Tabs()->setCurrentIndex(1);
            auto* edit = settings.findChild<QLineEdit*>(QStringLiteral("Control1018"));
            edit->setFocus(Qt::TabFocusReason);
            QTest::keyClick(edit, Qt::Key_Up);
            QTest::keyClick(edit, Qt::Key_Up);
            interval = edit->text();
            // One Tab must leave the number box completely. The name noted next is Control1020,
            // which would differ if the box had a second stop of its own.
            QTest::keyClick(edit, Qt::Key_Tab);
            gifPage << QApplication::focusWidget()->objectName();
        };
        // The setting is held in units ten times finer than the box: 70 is shown as 7, and two
        // presses of Up make it 9. It has to be set before the command, as the dialog reads it on
        // opening.
        gif.Doc().m_save.nInterval = 70;
        gif.fixture.Frame().SendCommand(ID_SAVE_SETTINGS);
        QCOMPARE(palette.join(QLatin1Char(' ')),
                 QStringLiteral("Control1007 Control1008 Control1009 Control1030 Control1010 Control1025 "
                                "Control1026 Control1001 Control1002 Control1003 Control1031 "
                                "Control1037 OK ") +
                     QString::fromUtf8("ｷｬﾝｾﾙ qt_tabwidget_tabbar"));
        QCOMPARE(stepped, 2);
        QCOMPARE(interval, QStringLiteral("9"));
        QCOMPARE(gifPage, QStringList({QStringLiteral("Control1011"), QStringLiteral("Control1020")}));
    }

    // Numbers are taken on focus loss; an end below the start is raised to it, compared unsigned.
    void rangeOnFocusLoss_data() {
        // wantEnd is the value the page's field must hold after both boxes have been left, which
        // can differ from the text typed. For the first row, 3 is below 5 and is raised to 5.
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("wantEnd");
        QTest::newRow("end below start") << "5"
                                         << "3" << 5;
        QTest::newRow("end above start") << "2"
                                         << "4" << 4;
        // Taken as unsigned, -1 is 4294967295, which is not below 2, so the end stays at -1.
        QTest::newRow("negative end counts as large") << "2"
                                                      << "-1" << -1;
        // Taken as unsigned, -2 is 4294967294. The end of 3 is below that and is raised to the
        // start's value, -2.
        QTest::newRow("negative start, end 3") << "-2"
                                               << "3" << -2;
    }
    // Works on the page alone. The fields are filled before OnInitDialog because that call sets up
    // the controls from them: SAVE_ALL leaves the start box disabled until the range button is
    // clicked.
    void rangeOnFocusLoss() {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(int, wantEnd);
        CGifAnimePage page;
        page.m_nFrameCount = 10;
        page.m_nFrameSelect = SAVE_ALL;
        page.OnInitDialog();
        QVERIFY(!page.StartEdit()->isEnabled());
        QTest::mouseClick(page.SelectButton(SAVE_RANGE), Qt::LeftButton);
        QVERIFY(page.StartEdit()->isEnabled());
        QCOMPARE(page.m_nFrameSelect, int32_t(SAVE_RANGE));
        TypeAndLeave(page.StartEdit(), start);
        // The start's focus loss already raises the end of 1, unsigned.
        QCOMPARE(page.m_nEndFrame, uint32_t(1) < uint32_t(start.toInt()) ? start.toInt() : 1);
        // Changing the text without a focus event must leave the field alone; the value is taken
        // by the focus loss sent in the next TypeAndLeave.
        const int32_t endBefore = page.m_nEndFrame;
        page.EndEdit()->setText(end);
        QCOMPARE(page.m_nEndFrame, endBefore); // not taken before the focus leaves
        TypeAndLeave(page.EndEdit(), end);
        QCOMPARE(page.m_nStartFrame, start.toInt());
        QCOMPARE(page.m_nEndFrame, wantEnd);
        // When the end was raised, its box is rewritten with the value limited to 1 up to the
        // frame count of 10. The field and the box can then differ: a field of -2 is shown as 1,
        // while 5 is shown as 5.
        if (wantEnd != end.toInt())
            QCOMPARE(page.EndEdit()->text(), QString::number(std::clamp(wantEnd, 1, 10)));
    }

    // Cell (column 1, row 0) at (24, 10), (1, 1) at (24, 20); the gap belongs to the upper-left cell.
    void colorGridHit() {
        // An index is the row times 16 plus the column, so column 1 of row 1 is 17. The pixel at
        // (23, 19), just above and left of that cell, still counts as cell 0. The grid ends at
        // (292, 228); one pixel further right or down gives -1, as does a point left of the grid.
        QCOMPARE(CColorSelectDlg::HitIndex(24, 10), 1);
        QCOMPARE(CColorSelectDlg::HitIndex(24, 20), 17);
        QCOMPARE(CColorSelectDlg::HitIndex(23, 19), 0);
        QCOMPARE(CColorSelectDlg::HitIndex(292, 228), 255);
        QCOMPARE(CColorSelectDlg::HitIndex(5, 10), -1);
        QCOMPARE(CColorSelectDlg::HitIndex(293, 10), -1);
        QCOMPARE(CColorSelectDlg::HitIndex(24, 229), -1);
        CColorSelectDlg dialog;
        dialog.show();
        QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(24, 20));
        QVERIFY(dialog.m_bSelected);
        QCOMPARE(dialog.m_nIndex, 17);
        // A click outside the grid keeps the earlier choice instead of clearing it.
        QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(2, 20));
        QCOMPARE(dialog.m_nIndex, 17);
    }

    // "選択しない" for the background: index 0 and the disposal field cleared; a colour chosen for the
    // transparent colour sets its bit.
    void colorButtons() {
        SavingGif gif;
        QVERIFY(gif.view);
        // Background index 9 together with the restore flag counts as a chosen colour, so the
        // swatch shows it and the colour dialog must open with it selected.
        gif.Doc().m_save.nBackground = 9;
        gif.Doc().m_save.nGifFlags = GIF_FLAG_RESTORE_BACKGROUND;
        int colorDialogs = 0;
        // The callback is entered again while it is still running: the colour buttons of the
        // settings dialog open their own dialog through the same Exec. The cast tells the two
        // apart, and the return at the end of that branch keeps a colour dialog from reaching the
        // settings cast below.
        gif.dialogs.onExec = [&](QDialog& dialog) {
            if (auto* color = qobject_cast<CColorSelectDlg*>(&dialog)) {
                ++colorDialogs;
                if (colorDialogs == 1) {
                    QVERIFY(color->m_bSelected);
                    QCOMPARE(color->m_nIndex, 9);
                    // In the colour dialog, control 1007 is the "no colour" button and accepts the
                    // dialog by itself. The palette page uses the same number for another button,
                    // so the parent passed to Button matters.
                    QTest::mouseClick(Button(*color, 1007), Qt::LeftButton);
                    QCOMPARE(color->result(), int(QDialog::Accepted));
                } else {
                    QVERIFY(!color->m_bSelected);
                    QTest::mouseClick(color, Qt::LeftButton, {}, QPoint(24, 10));
                    color->accept();
                }
                return;
            }
            auto& settings = static_cast<CSaveSettingsDlg&>(dialog);
            CPalettePage* page = settings.PalettePage();
            QCOMPARE(page->SwatchColor(0), QColor(GifColor(9)));
            QTest::mouseClick(Button(*page, 1025), Qt::LeftButton);
            // Swatch 0 belongs to the background and swatch 1 to the transparent colour. Light
            // grey stands for no choice.
            QCOMPARE(page->SwatchColor(0), QColor(192, 192, 192));
            QTest::mouseClick(Button(*page, 1026), Qt::LeftButton);
            QCOMPARE(page->SwatchColor(1), QColor(GifColor(1)));
            settings.accept();
        };
        gif.fixture.Frame().SendCommand(ID_SAVE_SETTINGS);
        QCOMPARE(colorDialogs, 2);
        const SaveSettings& save = gif.Doc().m_save;
        QCOMPARE(save.nBackground, 0);
        // The whole flag value is compared, so this covers both the cleared disposal field and the
        // transparent bit, with nothing else set.
        QCOMPARE(save.nGifFlags, GIF_FLAG_TRANSPARENT);
        QCOMPARE(save.nTransparent, 1);
    }

    // ﾛｰｶﾙﾊﾟﾚｯﾄ is offered only with 高画質 and dropped by another palette button; the dither kind is
    // chosen while ディザ is ticked and kept while it is not; 非可逆圧縮 and its level. The choices are the
    // document's after OK and shown again when the dialog reopens.
    void qualityAndDitherChoices() {
        SavingGif gif;
        QVERIFY(gif.view);
        int opened = 0;
        gif.dialogs.onExec = [&](QDialog& dialog) {
            CPalettePage* page = static_cast<CSaveSettingsDlg&>(dialog).PalettePage();
            QRadioButton* diffusion = page->DitherKindButton(DITHER_DIFFUSION);
            QRadioButton* ordered = page->DitherKindButton(DITHER_ORDERED);
            // The same callback serves both openings. The first makes the choices, and the second
            // checks that the page shows them again from the document.
            if (++opened == 2) {
                QVERIFY(page->LocalBox()->isEnabled());
                QVERIFY(page->LocalBox()->isChecked());
                QVERIFY(page->ColorCount()->isEnabled());
                QCOMPARE(page->ColorCount()->value(), 64);
                QVERIFY(page->DitherBox()->isChecked());
                QVERIFY(ordered->isChecked() && ordered->isEnabled());
                QVERIFY(page->LossyBox()->isChecked() && page->LossyLevel()->isEnabled());
                QCOMPARE(page->LossyLevel()->value(), 40);
                dialog.accept();
                return;
            }
            // 非可逆圧縮 is off at first, its level offered once it is ticked.
            QVERIFY(!page->LossyBox()->isChecked() && !page->LossyLevel()->isEnabled());
            QCOMPARE(page->m_nLossy, 0);
            QTest::mouseClick(page->LossyBox(), Qt::LeftButton);
            QCOMPARE(page->m_nLossy, int32_t(kLossyDefault));
            // The old number is selected so that the typed digits replace it. The page takes the
            // new value while the box still has the focus, unlike the frame range boxes.
            page->LossyLevel()->selectAll();
            QTest::keyClicks(page->LossyLevel(), "40");
            QCOMPARE(page->m_nLossy, 40);
            QVERIFY(!page->LocalBox()->isEnabled());
            QVERIFY(!page->ColorCount()->isEnabled());
            QVERIFY(!diffusion->isEnabled() && !ordered->isEnabled());
            QTest::mouseClick(Button(*page, 1030), Qt::LeftButton);
            QVERIFY(page->LocalBox()->isEnabled());
            // The colour count: 256 at first, what is typed after, kept while another palette is chosen.
            QVERIFY(page->ColorCount()->isEnabled());
            QCOMPARE(page->m_nQualityColors, 256);
            page->ColorCount()->selectAll();
            QTest::keyClicks(page->ColorCount(), "64");
            QCOMPARE(page->m_nQualityColors, 64);
            // With another palette chosen, the field drops to 0, meaning no quality palette, but
            // the box keeps its 64. Pressing 1030 again brings that number back into the field.
            QTest::mouseClick(Button(*page, 1009), Qt::LeftButton);
            QVERIFY(!page->ColorCount()->isEnabled());
            QCOMPARE(page->m_nQualityColors, 0);
            QTest::mouseClick(Button(*page, 1030), Qt::LeftButton);
            QCOMPARE(page->m_nQualityColors, 64);
            QTest::mouseClick(page->LocalBox(), Qt::LeftButton);
            QCOMPARE(page->m_bQualityLocal, 1);
            // Unlike the colour count, the tick for the local palette is not remembered: it is
            // gone when 1030 is pressed again and has to be set anew.
            QTest::mouseClick(Button(*page, 1009), Qt::LeftButton);
            QVERIFY(!page->LocalBox()->isEnabled() && !page->LocalBox()->isChecked());
            QCOMPARE(page->m_bQualityLocal, 0);
            QTest::mouseClick(Button(*page, 1030), Qt::LeftButton);
            QVERIFY(!page->LocalBox()->isChecked());
            QTest::mouseClick(page->LocalBox(), Qt::LeftButton);

            QTest::mouseClick(page->DitherBox(), Qt::LeftButton);
            QCOMPARE(page->m_nDither, int32_t(DITHER_DIFFUSION));
            QVERIFY(diffusion->isChecked() && diffusion->isEnabled());
            QTest::mouseClick(ordered, Qt::LeftButton);
            QCOMPARE(page->m_nDither, int32_t(DITHER_ORDERED));
            // Unticking the box sets the field to DITHER_NONE but leaves the ordered button
            // checked, though disabled. That button is what lets the next tick restore
            // DITHER_ORDERED rather than the initial diffusion.
            QTest::mouseClick(page->DitherBox(), Qt::LeftButton);
            QCOMPARE(page->m_nDither, int32_t(DITHER_NONE));
            QVERIFY(!ordered->isEnabled() && ordered->isChecked());
            QTest::mouseClick(page->DitherBox(), Qt::LeftButton);
            QCOMPARE(page->m_nDither, int32_t(DITHER_ORDERED));
            dialog.accept();
        };
        gif.fixture.Frame().SendCommand(ID_SAVE_SETTINGS);
        const SaveSettings& save = gif.Doc().m_save;
        QCOMPARE(save.nQualityColors, 64);
        QCOMPARE(save.bQualityLocal, 1);
        QCOMPARE(save.nDither, int32_t(DITHER_ORDERED));
        QCOMPARE(save.nLossy, 40);
        gif.fixture.Frame().SendCommand(ID_SAVE_SETTINGS);
        QCOMPARE(opened, 2);
    }

    // The optimise box is disabled, its tick kept, while the disposal restores the background or the
    // previous frame: from the file, and as a background colour is chosen or given up.
    void optimizeFollowsDisposal_data() {
        QTest::addColumn<int>("disposal");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("none") << 0 << true;
        QTest::newRow("do not dispose") << 1 << true;
        QTest::newRow("restore background") << 2 << false;
        QTest::newRow("restore previous") << 3 << false;
    }
    void optimizeFollowsDisposal() {
        QFETCH(int, disposal);
        QFETCH(bool, enabled);
        SavingGif gif(2);
        QVERIFY(gif.view);
        // The disposal method sits above the two lowest bits of the flags, so 2 becomes 8 and 3
        // becomes 12.
        gif.Doc().m_save.nGifFlags = disposal << 2;
        gif.Doc().m_save.bOptimize = 1;
        bool chooseColor = true;
        gif.dialogs.onExec = [&](QDialog& dialog) {
            if (auto* color = qobject_cast<CColorSelectDlg*>(&dialog)) {
                if (chooseColor)
                    QTest::mouseClick(color, Qt::LeftButton, {}, QPoint(24, 10));
                else
                    QTest::mouseClick(Button(*color, 1007), Qt::LeftButton);
                color->accept();
                return;
            }
            auto& settings = static_cast<CSaveSettingsDlg&>(dialog);
            QCheckBox* optimize = settings.GifPage()->OptimizeBox();
            QCOMPARE(optimize->isEnabled(), enabled);
            QVERIFY(optimize->isChecked());
            // Choosing a background colour switches the disposal to restoring the background, so
            // from here on the box is disabled in all four rows, whatever it was at first.
            QTest::mouseClick(Button(*settings.PalettePage(), 1025), Qt::LeftButton);
            QVERIFY(!optimize->isEnabled());
            // A click on the disabled box must not change its tick, which is still needed when the
            // box becomes available again.
            QTest::mouseClick(optimize, Qt::LeftButton);
            QVERIFY(optimize->isChecked());
            chooseColor = false;
            // Giving the colour up clears the disposal field, so the box is enabled even in the
            // rows that began with method 2 or 3, and the field ends as 0 in the row that began
            // with 1 as well.
            QTest::mouseClick(Button(*settings.PalettePage(), 1025), Qt::LeftButton);
            QVERIFY(optimize->isEnabled() && optimize->isChecked());
            settings.accept();
        };
        gif.fixture.Frame().SendCommand(ID_SAVE_SETTINGS);
        QCOMPARE(gif.Doc().m_save.bOptimize, 1);
        QCOMPARE(gif.Doc().m_save.nGifFlags & GIF_FLAG_DISPOSAL_MASK, 0);
    }

    // A picture that fits is drawn at its size, a larger one scaled down with its proportions.
    void previewSize() {
        // The tighter side sets the scale and fractions are cut off. For 400 x 200 the width
        // limits: 200 * 193 / 400 is 96.5, giving 96. For 100 x 418 the height limits: 100 * 209 /
        // 418 is 50.
        QCOMPARE(CPalettePage::PreviewSize(100, 50, 193, 209), QSize(100, 50));
        QCOMPARE(CPalettePage::PreviewSize(193, 209, 193, 209), QSize(193, 209));
        QCOMPARE(CPalettePage::PreviewSize(400, 200, 193, 209), QSize(193, 96));
        QCOMPARE(CPalettePage::PreviewSize(100, 418, 193, 209), QSize(50, 209));
    }
};

// Returns the result of qExec, which is 0 when all tests passed.
int RunSaveSettingsTests(int argc, char** argv) {
    SaveSettingsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SaveSettingsTest.moc"
