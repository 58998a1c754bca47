/*
 * Checks the program's own dialogs by driving real Qt widgets in code instead of by hand. Each
 * test builds its dialog afresh and compares visible state, such as an icon number, a check mark
 * or message text, with the expected value. Timer behaviour is mostly tested by calling the tick
 * handler directly, and one test lets the event loop deliver the ticks. Modal boxes are answered
 * by a callback queued before the blocking call.
 */
#include "GuiTests.h"

#include "app/TarvoApp.h"
#include "dialogs/AboutDlg.h"
#include "dialogs/HelpWindow.h"
#include "dialogs/OptionDlg.h"
#include "qt/CommandIds.h"
#include "qt/QtPrompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

// Qt Test runs the private slots; one whose name ends in _data fills the table for its namesake,
// which then runs once per row. QFETCH looks a column up by name and type, so both must agree with
// addColumn.
class DialogTest : public QObject {
    Q_OBJECT

private slots:
    // Icon 128 at the start, 139 from the second to the third second, and again every eight.
    void aboutIconCycle() {
        CAboutDlg dialog;
        QVERIFY(dialog.Timers().IsRunning(IDT_ABOUT_ICON));
        QCOMPARE(dialog.ShownIcon(), 128);
        // Entry 0 is the icon after the first tick, so 139 stands at ticks 2 and 10, eight apart.
        // Twelve ticks reach past the second change and back to 128.
        const int expected[] = {128, 139, 128, 128, 128, 128, 128, 128, 128, 139, 128, 128};
        for (int second = 1; second <= int(std::size(expected)); ++second) {
            dialog.OnTimer(IDT_ABOUT_ICON);
            QCOMPARE(dialog.ShownIcon(), expected[second - 1]);
        }
    }

    // Closed and opened again, the cycle starts over; the timer goes with the box.
    void aboutRestartsItsCycle() {
        {
            // The inner scope destroys this box, in mid-cycle after two ticks, before the next one
            // is built.
            CAboutDlg dialog;
            dialog.OnTimer(IDT_ABOUT_ICON);
            dialog.OnTimer(IDT_ABOUT_ICON);
            QCOMPARE(dialog.ShownIcon(), 139);
        }
        CAboutDlg again;
        QCOMPARE(again.TickCounter(), 0);
        QCOMPARE(again.ShownIcon(), 128);
    }

    void aboutTimerTicksInTheEventLoop() {
        CAboutDlg dialog;
        dialog.show();
        // The macro keeps processing events while it polls, so the running timer can reach its
        // second tick well before the limit.
        QTRY_COMPARE_WITH_TIMEOUT(dialog.ShownIcon(), 139, 5000);
    }

    void optionDialog_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<int>("after");
        QTest::newRow("ok ticks") << 0 << true << 1;
        QTest::newRow("ok clears") << 1 << true << 0;
        QTest::newRow("cancel keeps 0") << 0 << false << 0;
        QTest::newRow("cancel keeps 1") << 1 << false << 1;
    }

    // The box shows the value ticked or not; the user flips it; only OK takes the change.
    void optionDialog() {
        QFETCH(int, value);
        QFETCH(bool, accept);
        QFETCH(int, after);
        COptionDlg dialog;
        QCOMPARE(dialog.windowTitle(), QString::fromUtf8("ｵﾌﾟｼｮﾝ"));
        QCOMPARE(dialog.CheckBox()->text(), QString::fromUtf8("画像データの取得にチャプチャを使う"));
        // The value goes in before show(), as the check mark is compared with it right after.
        dialog.m_nValue = value;
        dialog.show();
        QCOMPARE(dialog.CheckBox()->isChecked(), value != 0);
        // The click happens in the cancel rows too, so they prove that a flipped box is discarded.
        dialog.CheckBox()->click();
        if (accept)
            dialog.accept();
        else
            dialog.reject();
        QCOMPARE(dialog.m_nValue, after);
    }

    void promptMessageBoxes_data() {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("click");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("boxIcon");
        QTest::newRow("ok, exclamation")
            << int(PromptButtons::Ok) << int(PromptIcon::Exclamation) << int(QMessageBox::Ok)
            << int(PromptAnswer::Ok) << int(QMessageBox::Warning);
        QTest::newRow("yes") << int(PromptButtons::YesNo) << int(PromptIcon::Question)
                             << int(QMessageBox::Yes) << int(PromptAnswer::Yes) << int(QMessageBox::Question);
        QTest::newRow("no") << int(PromptButtons::YesNo) << int(PromptIcon::Exclamation)
                            << int(QMessageBox::No) << int(PromptAnswer::No) << int(QMessageBox::Warning);
    }

    // The documents' messages become modal message boxes with their text, icon and buttons.
    void promptMessageBoxes() {
        QFETCH(int, buttons);
        QFETCH(int, icon);
        QFETCH(int, click);
        QFETCH(int, answer);
        QFETCH(int, boxIcon);
        const QString text = QString::fromUtf8("ファイルが壊れている可能性があります。処理を続けますか？");
        QString shownText;
        // No QMessageBox icon has the value -1, so an icon that was never read cannot pass.
        int shownIcon = -1;
        // MessageBox blocks until it is answered, so the click must be queued first; the zero
        // timer fires inside the box's own event loop. The captured locals outlive that call.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            shownText = box->text();
            shownIcon = box->icon();
            box->button(QMessageBox::StandardButton(click))->click();
        });
        QtPrompt prompt;
        const PromptAnswer got =
            prompt.MessageBox(text.toStdString(), PromptButtons(buttons), PromptIcon(icon));
        QCOMPARE(int(got), answer);
        QCOMPARE(shownText, text);
        QCOMPARE(shownIcon, boxIcon);
    }

    // The real file dialog names the chosen type in its own form; each type is still found.
    void saveTypeFoundWhateverTheDialogReturns() {
        // Four entries, indexes 0 to 3; 1 and 2 share *.bmp, so the pattern alone cannot tell them
        // apart.
        const QList<FileFilterEntry> entries = ParseFileFilter(QString::fromUtf8(
            "GIFファイル (*.gif)|*.gif|BMPファイル(ﾌﾙｶﾗｰ) (*.bmp)|*.bmp|BMPファイル(256色) (*.bmp)|*.bmp|"
            "ﾋﾟﾉちゃん用ﾃﾞｰﾀﾌｧｲﾙ (*.txt)|*.txt||"));
        for (const bool hideDetails : {true, false}) {
            QFileDialog dialog;
            // Qt's own dialog is needed because the type combo is looked up among its child
            // widgets.
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            dialog.setOption(QFileDialog::HideNameFilterDetails, hideDetails);
            const QStringList filters = QtNameFilters(entries);
            dialog.setNameFilters(filters);
            auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            QVERIFY(combo);
            for (int i = 0; i < int(filters.size()); ++i) {
                combo->setCurrentIndex(i);
                QCOMPARE(SelectedFilterIndex(entries, dialog.selectedNameFilter()), qsizetype(i));
            }
        }
        QCOMPARE(SelectedFilterIndex(entries, QStringLiteral("PNG")), qsizetype(-1));
        // The upper-case extension still matches, and of the two BMP entries the first, 1, is
        // returned.
        QCOMPARE(FilterIndexForName(entries, QStringLiteral("/tmp/a.BMP")), qsizetype(1));
        QCOMPARE(FilterIndexForName(entries, QStringLiteral("/tmp/a.txt")), qsizetype(3));
        QCOMPARE(FilterIndexForName(entries, QStringLiteral("/tmp/a")), qsizetype(-1));
    }

    void helpShowsTheJapaneseContents() {
        auto* help = new CHelpWindow;
        help->ShowContents();
        QVERIFY(help->isVisible());
        QVERIFY(help->toPlainText().contains(QString::fromUtf8("Tarvo の使い方")));
        for (const char* topic : {"再生とコマ送り", "画像の保存", "保存画像の設定とパレット", "最適ﾊﾟﾗﾒｰﾀ",
                                  "ピノちゃん用データファイルの書き出し", "輪郭データの保存", "連続再生"})
            QVERIFY2(help->toPlainText().contains(QString::fromUtf8(topic)), topic);
        help->close();
    }
};

// Creates no QApplication, so the caller must have one before the widgets are built. The result is
// 0 when all tests pass.
int RunDialogTests(int argc, char** argv) {
    DialogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "DialogTest.moc"
