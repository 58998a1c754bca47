#include "app/ChildFrame.h"
#include "app/Localization.h"
#include "app/MainFrame.h"
#include "app/StopSignals.h"
#include "app/TarvoApp.h"
#include "qt/VideoWindow.h"
#include "views/FrameView.h"
#include "views/TarvoView.h"

#include <QApplication>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QTranslator>
#include <QWindow>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace {

// How long a smoke run keeps the window up before it checks it and quits.
constexpr int kSmokeTestMilliseconds = 1500;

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

// --smoke-test[=SHOT.png]: quit after a moment with status 0 only if the main window reached the
// screen and every opened file drew its first frame; with a file name, save a picture of the screen.
struct SmokeTest {
    bool enabled = false;
    QString screenshot;
};

SmokeTest TakeSmokeTestOption(QStringList& arguments) {
    SmokeTest smoke;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--smoke-test") ||
            argument.startsWith(QLatin1String("--smoke-test="))) {
            smoke.enabled = true;
            smoke.screenshot = argument.section(QLatin1Char('='), 1);
            arguments.removeAt(i);
            break;
        }
    }
    return smoke;
}

bool SmokeCheck(const CTarvoApp& app, const QString& screenshot) {
    const CMainFrame* frame = app.MainFrame();
    const QWindow* window = frame ? frame->windowHandle() : nullptr;
    if (!frame || !frame->isVisible() || !window || !window->isExposed()) {
        std::fputs("tarvo: smoke test: the main window was not shown\n", stderr);
        return false;
    }
    for (const CChildFrame* child : app.ChildFrames()) {
        const CFrameView* view = child->GetView();
        // A movie shows its frame in the video window; the other views draw into their backing image.
        const auto* movieView = qobject_cast<const CTarvoView*>(view);
        const bool drawn = movieView ? !movieView->VideoWindow()->CurrentFrame().isNull()
                                     : view && !view->BackingImage().isNull();
        if (!view || !child->isVisible() || !drawn) {
            std::fputs("tarvo: smoke test: a document window shows no picture\n", stderr);
            return false;
        }
    }
    if (!screenshot.isEmpty()) {
        QScreen* screen = window->screen();
        if (!screen || !screen->grabWindow(0).save(screenshot)) {
            std::fputs("tarvo: smoke test: the screenshot could not be saved\n", stderr);
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    if (!DisplayAvailable()) {
        std::fputs("tarvo: no display available (DISPLAY and WAYLAND_DISPLAY are not set); use the "
                   "command-line front end instead, e.g. tarvo-cli info FILE\n",
                   stderr);
        return 1;
    }

    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zirovazu"));
    QCoreApplication::setApplicationName(QStringLiteral("Tarvo"));

    QTranslator qtTranslator;
    if (!InstallQtJapaneseTranslations(qtTranslator)) {
        std::fputs("tarvo: Qt's Japanese translations (qtbase_ja) are not installed; standard dialogs "
                   "stay in English\n",
                   stderr);
    }
    PreferIpaGothicFont();

    QStringList arguments = QCoreApplication::arguments();
    const SmokeTest smoke = TakeSmokeTestOption(arguments);

    CTarvoApp app;
    // A signal to stop abandons the saves running (their old files stay) and ends the program.
    StopSignals stopSignals([&app](int signal) { app.OnStopSignal(signal); });
    if (!stopSignals.Install())
        std::fputs("tarvo: the stop signals cannot be caught\n", stderr);
    if (!app.InitInstance(arguments))
        return 1;

    if (smoke.enabled) {
        QTimer::singleShot(kSmokeTestMilliseconds, &application, [&app, &smoke] {
            QCoreApplication::exit(SmokeCheck(app, smoke.screenshot) ? 0 : 1);
        });
    }
    const int status = QApplication::exec();
    app.ExitInstance();
    return status;
}
