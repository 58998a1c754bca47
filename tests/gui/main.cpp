#include "GuiTests.h"

#include <QApplication>

int main(int argc, char** argv) {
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
    return status;
}
