#include "GuiTests.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int status = 0;
    status |= RunMainFrameTests(argc, argv);
    status |= RunLocalizationTests(argc, argv);
    return status;
}
