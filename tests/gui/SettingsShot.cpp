// Under X: opens a picture, opens the save-settings dialog from its view and takes a screenshot of
// the screen on each page (settings_palette.png, settings_gif.png in the given folder). Fails when
// the dialog is not shown or a page shows nothing of its own.

#include "app/ChildFrame.h"
#include "app/Localization.h"
#include "app/MainFrame.h"
#include "app/TarvoApp.h"
#include "dialogs/SaveSettingsDlg.h"
#include "qt/CommandIds.h"
#include "views/FrameView.h"
#include "views/ViewSaver.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QScreen>
#include <QTabWidget>
#include <QWindow>

#include <cstdio>

namespace {

// Keeps events flowing for the whole interval. A plain sleep would block this thread, and the
// dialog would be neither shown nor repainted before the screenshot.
void Wait(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Shows the dialog, photographs each page, then cancels it.
struct ShotDialogs : SaveDialogs {
    QString folder;
    // Stays false unless both pages were taken, differ and were written; main reads it once the
    // command has returned.
    bool ok = false;

    bool GetSaveFileName(QWidget*, const QString&, const QString&, QString&, int&) override { return false; }
    bool GetContourFileName(QWidget*, const QString&, QString&) override { return false; }
    bool AskOverwrite(QWidget*, int32_t&) override { return false; }
    bool AskAbandonSave(QWidget*) override { return true; }
    // Stands in for the modal loop: the dialog is only shown, events run through Wait, and the
    // outcome travels back in ok, not in the return value.
    int Exec(QDialog& dialog) override {
        auto* settings = qobject_cast<CSaveSettingsDlg*>(&dialog);
        dialog.show();
        Wait(500);
        // The native window exists only after show(), and an unexposed window has no pixels on the
        // screen to photograph.
        if (settings && dialog.windowHandle() && dialog.windowHandle()->isExposed()) {
            QScreen* screen = dialog.windowHandle()->screen();
            const QImage palette = screen->grabWindow(0).toImage();
            settings->Tabs()->setCurrentIndex(1);
            Wait(300);
            const QImage gif = screen->grabWindow(0).toImage();
            // Two equal screenshots would mean that switching to tab 1 changed nothing visible.
            // The checks stand before the saves, so a failed check writes no file.
            ok = !palette.isNull() && palette != gif && settings->PalettePage()->Preview() &&
                 palette.save(QDir(folder).filePath(QStringLiteral("settings_palette.png"))) &&
                 gif.save(QDir(folder).filePath(QStringLiteral("settings_gif.png")));
        }
        // Sets the result to Rejected, so the caller sees a cancelled dialog.
        dialog.reject();
        return dialog.result();
    }
};

} // namespace

// Exit codes: 2 for wrong arguments, 1 when the picture or the pages fail, 0 on success.
int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    if (argc != 3) {
        std::fputs("usage: tarvo_settings_shot PICTURE FOLDER\n", stderr);
        return 2;
    }
    PreferIpaGothicFont();
    CTarvoApp app;
    if (!app.InitInstance({QStringLiteral("tarvo"), QString::fromLocal8Bit(argv[1])}) ||
        app.ChildFrames().isEmpty()) {
        std::fputs("tarvo_settings_shot: the picture did not open\n", stderr);
        return 1;
    }
    Wait(300);
    ShotDialogs dialogs;
    dialogs.folder = QString::fromLocal8Bit(argv[2]);
    app.ChildFrames().constFirst()->GetView()->Saver().SetDialogs(&dialogs);
    // The dialog has to come and go inside this call, because ok is read right after it. A command
    // that never reaches Exec also ends as a failure.
    app.MainFrame()->SendCommand(ID_SAVE_SETTINGS);
    if (!dialogs.ok) {
        std::fputs("tarvo_settings_shot: the dialog pages could not be photographed\n", stderr);
        return 1;
    }
    return 0;
}
