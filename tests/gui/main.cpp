#include "GuiTests.h"

#include <QApplication>
#include <QTemporaryDir>

int main(int argc, char** argv) {
    // The program's settings go to a folder of this run, never to the user's own nor to one that
    // another run shares: the tests' settings in Qt's test mode are under HOME.
    QTemporaryDir settings;
    if (!settings.isValid() || !qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit()) ||
        !qputenv("HOME", settings.path().toLocal8Bit()))
        return 1;
    QApplication app(argc, argv);
    int status = 0;
    status |= RunMainFrameTests(argc, argv);
    status |= RunLocalizationTests(argc, argv);
    status |= RunAppTests(argc, argv);
    status |= RunGifViewTests(argc, argv);
    status |= RunBmpViewTests(argc, argv);
    status |= RunPinoViewTests(argc, argv);
    status |= RunTarvoViewTests(argc, argv);
    status |= RunDialogTests(argc, argv);
    status |= RunSaveTests(argc, argv);
    status |= RunSaveSettingsTests(argc, argv);
    status |= RunOpenCloseCyclesTests(argc, argv);
    status |= RunAutoPlayTests(argc, argv);
    status |= RunScaledDrawTests(argc, argv);
    return status;
}
