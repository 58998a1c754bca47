#include "app/Localization.h"
#include "app/MainFrame.h"

#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <QTranslator>
#include <QWindow>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace {

// How long a smoke run keeps the window up before it checks it and quits.
constexpr int kSmokeTestMilliseconds = 500;

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Without a display Qt would abort with a long platform-plugin message; say what to do instead.
// An explicit platform (offscreen, vnc, ...) needs no display.
bool DisplayAvailable() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    return IsSet("QT_QPA_PLATFORM") || IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
#else
    return true;
#endif
}

struct StartOptions {
    bool smokeTest = false;
    QString file; // opened at start-up once documents exist
};

StartOptions ParseArguments(const QStringList& arguments) {
    StartOptions options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--smoke-test")) {
            options.smokeTest = true;
        } else if (!argument.startsWith(QLatin1Char('-')) && options.file.isEmpty()) {
            options.file = argument;
        }
    }
    return options;
}

} // namespace

int main(int argc, char* argv[]) {
    if (!DisplayAvailable()) {
        std::fputs("tarvo: no display available (DISPLAY and WAYLAND_DISPLAY are not set); use the "
                   "command-line front end instead, e.g. tarvo-cli info FILE\n",
                   stderr);
        return 1;
    }

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zirovazu"));
    QCoreApplication::setApplicationName(QStringLiteral("Tarvo"));

    QTranslator qtTranslator;
    if (!InstallQtJapaneseTranslations(qtTranslator)) {
        std::fputs("tarvo: Qt's Japanese translations (qtbase_ja) are not installed; standard dialogs "
                   "stay in English\n",
                   stderr);
    }
    PreferIpaGothicFont();

    const StartOptions options = ParseArguments(QCoreApplication::arguments());

    CMainFrame frame;
    frame.show();

    if (options.smokeTest) {
        // Passes only if the window really reached the screen.
        QTimer::singleShot(kSmokeTestMilliseconds, &app, [&frame] {
            const QWindow* window = frame.windowHandle();
            const bool shown = frame.isVisible() && window != nullptr && window->isExposed();
            if (!shown) {
                std::fputs("tarvo: smoke test: the main window was not shown\n", stderr);
            }
            QCoreApplication::exit(shown ? 0 : 1);
        });
    }
    return QApplication::exec();
}
