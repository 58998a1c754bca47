#include "GuiFixtures.h"
#include "GuiTests.h"
#include "movie_clips.h"

#include "dialogs/AutoPlayDlg.h"
#include "documents/AppCounters.h"
#include "documents/FrameDoc.h"
#include "qt/CommandIds.h"
#include "views/TarvoView.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <functional>

using namespace gui_test;

namespace {

// A short movie that plays to its end in under half a second.
const movie_clips::ClipSpec kAviClip = {"autoplay.avi", "25", 10, "-c:v mpeg4 -q:v 3"};

// The steps below are driven by hand unless a test says otherwise; this interval never fires first.
constexpr int kHandDriven = 600000;

class QuestionPrompt : public Prompt {
public:
    PromptAnswer answer = PromptAnswer::Yes;
    QStringList texts;
    PromptButtons buttons = PromptButtons::Ok;
    PromptIcon icon = PromptIcon::None;
    PromptAnswer MessageBox(std::string_view text, PromptButtons shownButtons,
                            PromptIcon shownIcon) override {
        texts.append(QString::fromUtf8(text.data(), qsizetype(text.size())));
        buttons = shownButtons;
        icon = shownIcon;
        return shownButtons == PromptButtons::Ok ? PromptAnswer::Ok : answer;
    }
};

// Answers in the user's place: each add-files call takes the next choice (none left: cancelled);
// user does what the user does in the dialog and says whether OK ends it.
class FakeAutoPlayDialogs : public AutoPlayDialogs {
public:
    QList<QStringList> choices;
    std::function<bool(CAutoPlayDlg&)> user;
    QString filter;
    int shown = 0;

    bool GetOpenFileNames(QWidget*, const QString& shownFilter, QStringList& paths) override {
        filter = shownFilter;
        if (choices.isEmpty())
            return false;
        paths = choices.takeFirst();
        return true;
    }
    int Exec(CAutoPlayDlg& dialog) override {
        ++shown;
        if (user && !user(dialog))
            dialog.reject();
        else
            dialog.accept();
        return dialog.result();
    }
};

QPushButton* Button(const CAutoPlayDlg& dialog, int id) {
    return dialog.findChild<QPushButton*>(QStringLiteral("Control%1").arg(id));
}

// An application on test settings with the continuous-playback interval given, and its files.
struct AutoPlayRun {
    QString oldDirectory = QDir::currentPath(); // opening a script changes it
    testing_support::TempDir dir;
    QuestionPrompt prompt;
    FakeAutoPlayDialogs dialogs;
    std::unique_ptr<CTarvoApp> app;
    bool started = false;

    explicit AutoPlayRun(int interval = kHandDriven) {
        ClearSettings();
        QSettings(QStringLiteral("Zirovazu"), QStringLiteral("Tarvo"))
            .setValue(QStringLiteral("Option/AutoPlayTimer"), interval);
        app = std::make_unique<CTarvoApp>(&prompt);
        started = app->InitInstance({QStringLiteral("tarvo")});
        app->SetAutoPlayDialogs(&dialogs);
    }
    ~AutoPlayRun() {
        app.reset();
        QDir::setCurrent(oldDirectory);
    }

    QString Write(const std::vector<uint8_t>& bytes, const QString& name) {
        const std::string path = dir.File(name.toStdString());
        testing_support::WriteFileBytes(path, bytes);
        return QString::fromStdString(path);
    }
    // The test movie under name; empty when ffmpeg could not make it.
    QString Movie(const QString& name, std::string& error) {
        const std::string made = movie_clips::MakeClip(kAviClip, &error);
        const QString path = QString::fromStdString(dir.File(name.toStdString()));
        if (made.empty() || !QFile::copy(QString::fromStdString(made), path))
            return {};
        return path;
    }
    // The continuous-playback command with paths added in this order, the zoom choice and OK.
    void Start(const QStringList& paths, int zoom = 2) {
        dialogs.choices = {paths};
        dialogs.user = [zoom](CAutoPlayDlg& dialog) {
            Button(dialog, 1007)->click();
            dialog.ZoomBox()->setCurrentIndex(zoom);
            return true;
        };
        Frame().SendCommand(ID_AUTOPLAY);
    }

    CMainFrame& Frame() const { return *app->MainFrame(); }
    void Step() const { Frame().OnTimer(IDT_AUTOPLAY); }
    int State() const { return app->m_counters.m_nAutoPlayState; }
    bool Enabled(int id) const {
        Frame().UpdateCommandUi();
        return Frame().Actions().Get(id)->isEnabled();
    }
    // The file names of the open documents.
    QStringList Shown() const {
        QStringList names;
        for (CChildFrame* frame : app->ChildFrames())
            names.append(QFileInfo(QString::fromStdString(frame->GetDocument().GetPathName())).fileName());
        return names;
    }
    bool Opened(const QString& name) const {
        return std::any_of(app->RecentFiles().Files().begin(), app->RecentFiles().Files().end(),
                           [&name](const QString& path) { return QFileInfo(path).fileName() == name; });
    }
};

} // namespace

class AutoPlayTest : public QObject {
    Q_OBJECT

private slots:
    void dialogTexts() {
        QStringList files;
        int32_t zoom = 2;
        FakeAutoPlayDialogs dialogs;
        CAutoPlayDlg dialog(files, zoom, dialogs);
        QCOMPARE(dialog.windowTitle(), QString::fromUtf8("連続再生"));
        QStringList groups;
        for (const QGroupBox* box : dialog.findChildren<QGroupBox*>())
            groups.append(box->title());
        QCOMPARE(groups,
                 QStringList({QString::fromUtf8("連続再生するﾌｧｲﾙ"), QString::fromUtf8("拡大・縮小")}));
        QCOMPARE(Button(dialog, 1007)->text(), QString::fromUtf8("ﾌｧｲﾙの追加(&A)..."));
        QCOMPARE(Button(dialog, 1008)->text(), QString::fromUtf8("ﾌｧｲﾙのｸﾘｱ(&C)"));
        QStringList zooms;
        for (int i = 0; i < dialog.ZoomBox()->count(); ++i)
            zooms.append(dialog.ZoomBox()->itemText(i));
        QCOMPARE(zooms, QStringList({"50%", "75%", "100%", "150%", "200%", QString::fromUtf8("ﾌﾙｽｸﾘｰﾝ")}));
        QCOMPARE(dialog.ZoomBox()->currentIndex(), 2);
        QStringList buttons;
        for (const QPushButton* button : dialog.findChildren<QPushButton*>()) {
            if (button->objectName().isEmpty())
                buttons.append(button->text());
        }
        QCOMPARE(buttons, QStringList({"OK", QString::fromUtf8("ｷｬﾝｾﾙ")}));
        Button(dialog, 1007)->click();
        QCOMPARE(dialogs.filter,
                 QString::fromUtf8(
                     "すべての画像ﾌｧｲﾙ (*.mpg;*.mov;*.avi;*.gif;*.bmp)|*.mpg;*.mov;*.avi;*.gif;*.bmp|"
                     "MPEG File (*.mpg)|*.mpg|Quick Time Movie (*.mov)|*.mov|Video for Windows "
                     "(*.avi)|*.avi|Gif File (*.gif)|*.gif|ﾋﾞｯﾄﾏｯﾌﾟ (*.bmp)|*.bmp|すべてのﾌｧｲﾙ "
                     "(*.*)|*.*||"));
    }

    // The list keeps itself in case-insensitive order, and a path that an entry begins with, in any
    // letter case, is not added again.
    void addFiles_data() {
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QList<QStringList>>("added");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("sorted") << QStringList() << QList<QStringList>{{"/d/c.avi", "/d/a.gif", "/d/b.bmp"}}
                                << QStringList({"/d/a.gif", "/d/b.bmp", "/d/c.avi"});
        QTest::newRow("letter case ignored in order")
            << QStringList({"/d/B.gif"}) << QList<QStringList>{{"/d/a.gif"}, {"/d/c.gif"}}
            << QStringList({"/d/a.gif", "/d/B.gif", "/d/c.gif"});
        QTest::newRow("beginning of a listed path")
            << QStringList({"/d/x.mpg2"}) << QList<QStringList>{{"/d/x.mpg"}} << QStringList({"/d/x.mpg2"});
        QTest::newRow("listed path in other case")
            << QStringList({"/d/x.mpg2"}) << QList<QStringList>{{"/D/X.MPG2"}} << QStringList({"/d/x.mpg2"});
        QTest::newRow("longer than a listed path")
            << QStringList({"/d/x.mpg"}) << QList<QStringList>{{"/d/x.mpg2"}}
            << QStringList({"/d/x.mpg", "/d/x.mpg2"});
        QTest::newRow("twice in one choice")
            << QStringList() << QList<QStringList>{{"/d/a.gif", "/d/A.GIF"}} << QStringList({"/d/a.gif"});
        QTest::newRow("cancelled") << QStringList({"/d/a.gif"}) << QList<QStringList>{}
                                   << QStringList({"/d/a.gif"});
    }

    void addFiles() {
        QFETCH(QStringList, listed);
        QFETCH(QList<QStringList>, added);
        QFETCH(QStringList, entries);
        int32_t zoom = 2;
        FakeAutoPlayDialogs dialogs;
        dialogs.choices = added;
        CAutoPlayDlg dialog(listed, zoom, dialogs);
        for (qsizetype i = 0; i < std::max<qsizetype>(added.size(), 1); ++i)
            Button(dialog, 1007)->click();
        QCOMPARE(dialog.Entries(), entries);
    }

    // The dialog shows the application's list and zoom; OK writes the list and the zoom back, Cancel
    // leaves both.
    void okAndCancel_data() {
        QTest::addColumn<bool>("ok");
        QTest::newRow("ok") << true;
        QTest::newRow("cancel") << false;
    }

    void okAndCancel() {
        QFETCH(bool, ok);
        QStringList files = {"/d/b.gif", "/d/a.bmp"};
        int32_t zoom = 4;
        FakeAutoPlayDialogs dialogs;
        dialogs.choices = {{"/d/c.avi"}};
        CAutoPlayDlg dialog(files, zoom, dialogs);
        QCOMPARE(dialog.Entries(), QStringList({"/d/a.bmp", "/d/b.gif"}));
        QCOMPARE(dialog.ZoomBox()->currentIndex(), 4);
        Button(dialog, 1008)->click();
        QCOMPARE(dialog.ListBox()->count(), 0);
        Button(dialog, 1007)->click();
        dialog.ZoomBox()->setCurrentIndex(5);
        if (ok)
            dialog.accept();
        else
            dialog.reject();
        QCOMPARE(files, ok ? QStringList({"/d/c.avi"}) : QStringList({"/d/b.gif", "/d/a.bmp"}));
        QCOMPARE(zoom, ok ? 5 : 4);
    }

    // With documents open the command asks first: No keeps them and shows no dialog, Yes closes them
    // all without further questions and shows the dialog.
    void closesOpenDocuments_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("no") << false;
        QTest::newRow("yes") << true;
    }

    void closesOpenDocuments() {
        QFETCH(bool, yes);
        AutoPlayRun run;
        QVERIFY(run.started);
        QVERIFY(run.app->OpenDocumentFile(run.Write(MakeCountingGif(10, 10, 2), "one.gif")));
        QVERIFY(run.app->OpenDocumentFile(run.Write(MakeBmp(10, 10), "two.bmp")));
        run.prompt.answer = yes ? PromptAnswer::Yes : PromptAnswer::No;
        run.dialogs.user = [](CAutoPlayDlg&) { return false; };
        run.Frame().SendCommand(ID_AUTOPLAY);
        QCOMPARE(run.prompt.texts,
                 QStringList(QString::fromUtf8("現在開いているﾌｧｲﾙを閉じます。よろしいですか？")));
        QCOMPARE(run.prompt.buttons, PromptButtons::YesNo);
        QCOMPARE(run.prompt.icon, PromptIcon::Question);
        QCOMPARE(run.dialogs.shown, yes ? 1 : 0);
        QCOMPARE(run.Shown().size(), yes ? 0 : 2);
        QCOMPARE(run.app->m_counters.m_nOpenDocs, yes ? 0 : 2);
        QCOMPARE(run.Frame().MdiArea()->subWindowList().size(), yes ? 0 : 2);
        QCOMPARE(run.State(), int(AUTOPLAY_OFF));
    }

    // Only OK with at least one file starts the timer; the command is then disabled until the end.
    void start_data() {
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("starts");
        QTest::newRow("ok with a file") << QStringList("/d/a.gif") << true << true;
        QTest::newRow("ok with an empty list") << QStringList() << true << false;
        QTest::newRow("cancel with a file") << QStringList("/d/a.gif") << false << false;
    }

    void start() {
        QFETCH(QStringList, added);
        QFETCH(bool, ok);
        QFETCH(bool, starts);
        AutoPlayRun run(5000);
        QVERIFY(run.started);
        QVERIFY(run.Enabled(ID_AUTOPLAY));
        run.dialogs.choices = {added};
        run.dialogs.user = [ok](CAutoPlayDlg& dialog) {
            Button(dialog, 1007)->click();
            return ok;
        };
        run.Frame().SendCommand(ID_AUTOPLAY);
        QVERIFY(run.prompt.texts.isEmpty());
        QCOMPARE(run.dialogs.shown, 1);
        QCOMPARE(run.State(), starts ? int(AUTOPLAY_OPEN_NEXT) : int(AUTOPLAY_OFF));
        QCOMPARE(run.Frame().Timers().IsRunning(IDT_AUTOPLAY), starts);
        QCOMPARE(run.Frame().Timers().Interval(IDT_AUTOPLAY), starts ? 5000 : 0);
        QCOMPARE(run.Enabled(ID_AUTOPLAY), !starts);
        QVERIFY(run.Shown().isEmpty());
        if (!starts)
            return;
        // A second command while it runs does nothing.
        run.Frame().SendCommand(ID_AUTOPLAY);
        QCOMPARE(run.dialogs.shown, 1);
    }

    // Files added as c.avi, a.gif, b.bmp play in name order, one at a time: the GIF plays once, the
    // picture is done at once, the movie plays to its end; a step while a file plays does nothing;
    // after the last file nothing is open and continuous playback is off.
    void playsTheListInOrder() {
        AutoPlayRun run;
        QVERIFY(run.started);
        std::string error;
        const QString movie = run.Movie(QStringLiteral("c.avi"), error);
        QVERIFY2(!movie.isEmpty(), error.c_str());
        run.Start({movie, run.Write(MakeCountingGif(20, 10, 3), QStringLiteral("a.gif")),
                   run.Write(MakeBmp(20, 10), QStringLiteral("b.bmp"))});
        QVERIFY(!run.Enabled(ID_END_AUTOPLAY)); // no view yet

        run.Step();
        QCOMPARE(run.Shown(), QStringList("a.gif"));
        QCOMPARE(run.State(), int(AUTOPLAY_OPENED));
        QVERIFY(run.Enabled(ID_END_AUTOPLAY));
        run.Step();
        QCOMPARE(run.Shown(), QStringList("a.gif"));
        QVERIFY(run.Frame().Timers().IsRunning(IDT_AUTOPLAY));
        QTRY_COMPARE_WITH_TIMEOUT(run.State(), int(AUTOPLAY_DONE), 10000);
        QCOMPARE(run.Shown(), QStringList("a.gif"));
        QCOMPARE(run.app->m_counters.m_pAutoPlayDoc, &run.app->ChildFrames().constFirst()->GetDocument());

        run.Step();
        QCOMPARE(run.Shown(), QStringList("b.bmp"));
        QCOMPARE(run.Frame().MdiArea()->subWindowList().size(), 1);
        QCOMPARE(run.app->m_nAutoPlayIndex, 1);
        QCOMPARE(run.State(), int(AUTOPLAY_DONE));
        QVERIFY(run.Enabled(ID_END_AUTOPLAY));

        run.Step();
        QCOMPARE(run.Shown(), QStringList("c.avi"));
        QCOMPARE(run.State(), int(AUTOPLAY_OPENED));
        auto* view = qobject_cast<CTarvoView*>(run.Frame().ActiveView());
        QVERIFY(view != nullptr);
        QVERIFY(view->m_bPlaying);
        QTRY_COMPARE_WITH_TIMEOUT(run.State(), int(AUTOPLAY_DONE), 20000);
        QCOMPARE(view->ScrollBar()->value(), view->ScrollBar()->maximum());
        QCOMPARE(run.Shown(), QStringList("c.avi"));

        run.Step();
        QVERIFY(run.Shown().isEmpty());
        QCOMPARE(run.app->m_counters.m_nOpenDocs, 0);
        QCOMPARE(run.State(), int(AUTOPLAY_OFF));
        QCOMPARE(run.app->m_nAutoPlayIndex, 0);
        QVERIFY(!run.Frame().Timers().IsRunning(IDT_AUTOPLAY));
        QVERIFY(run.Enabled(ID_AUTOPLAY));
        QVERIFY(!run.Enabled(ID_END_AUTOPLAY));
    }

    // On the real timer: the movie plays to its end, about one interval later the picture after it
    // opens, stays one interval, and the list ends.
    void runsOnTheTimer() {
        constexpr int kInterval = 300;
        AutoPlayRun run(kInterval);
        QVERIFY(run.started);
        std::string error;
        const QString movie = run.Movie(QStringLiteral("m.avi"), error);
        QVERIFY2(!movie.isEmpty(), error.c_str());
        run.Start({movie, run.Write(MakeBmp(20, 10), QStringLiteral("z.bmp"))});
        QTRY_COMPARE_WITH_TIMEOUT(run.Shown(), QStringList("m.avi"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(run.State(), int(AUTOPLAY_DONE), 20000);
        const auto* view = qobject_cast<CTarvoView*>(run.Frame().ActiveView());
        QVERIFY(view != nullptr);
        QCOMPARE(view->ScrollBar()->value(), view->ScrollBar()->maximum());

        QElapsedTimer clock;
        clock.start();
        while (run.Shown() != QStringList("z.bmp") && !run.Shown().isEmpty() && clock.elapsed() < 20000)
            QTest::qWait(2);
        QCOMPARE(run.Shown(), QStringList("z.bmp"));
        clock.start();
        while (!run.Shown().isEmpty() && clock.elapsed() < 20000)
            QTest::qWait(2);
        QVERIFY(run.Shown().isEmpty());
        QVERIFY2(clock.elapsed() >= kInterval * 8 / 10, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(run.State(), int(AUTOPLAY_OFF));
        QVERIFY(!run.Frame().Timers().IsRunning(IDT_AUTOPLAY));
    }

    // End during a movie makes it jump to its end and makes it the last file: the next step closes it
    // and ends continuous playback without opening the file after it. End is the key of the command.
    void endDuringAMovie() {
        AutoPlayRun run;
        QVERIFY(run.started);
        std::string error;
        const QString movie = run.Movie(QStringLiteral("m.avi"), error);
        QVERIFY2(!movie.isEmpty(), error.c_str());
        run.Start({movie, run.Write(MakeBmp(20, 10), QStringLiteral("z.bmp"))});
        run.Step();
        auto* view = qobject_cast<CTarvoView*>(run.Frame().ActiveView());
        QVERIFY(view != nullptr);
        QVERIFY(view->m_bPlaying);
        QCOMPARE(run.Frame().Actions().Get(ID_END_AUTOPLAY)->shortcut(), QKeySequence(Qt::Key_End));
        run.Frame().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&run.Frame()));
        view->setFocus();
        run.Frame().UpdateCommandUi();
        QTest::keyClick(view, Qt::Key_End);
        QCOMPARE(run.app->m_nAutoPlayIndex, 1);
        QCOMPARE(view->ScrollBar()->value(), view->ScrollBar()->maximum());
        QTRY_COMPARE_WITH_TIMEOUT(run.State(), int(AUTOPLAY_DONE), 5000);
        run.Step();
        QVERIFY(run.Shown().isEmpty());
        QCOMPARE(run.State(), int(AUTOPLAY_OFF));
        QVERIFY(!run.Opened(QStringLiteral("z.bmp")));
    }

    // The zoom choice reaches each file at the top left of the MDI area; full screen maximises it.
    void zoomChoice_data() {
        QTest::addColumn<int>("zoom");
        QTest::addColumn<QSize>("client");
        QTest::newRow("150 %") << 3 << QSize(59, 29);
        QTest::newRow("full screen") << 5 << QSize();
    }

    void zoomChoice() {
        QFETCH(int, zoom);
        QFETCH(QSize, client);
        AutoPlayRun run;
        QVERIFY(run.started);
        run.Start({run.Write(MakeBmp(40, 20), QStringLiteral("a.bmp")),
                   run.Write(MakeCountingGif(40, 20, 2), QStringLiteral("b.gif"))},
                  zoom);
        for (int file = 0; file < 2; ++file) {
            run.Step();
            CFrameView* view = run.Frame().ActiveView();
            QVERIFY(view != nullptr);
            QCOMPARE(run.Shown().size(), 1);
            if (client.isValid()) {
                QCOMPARE(view->ClientSize(), client);
                QCOMPARE(view->ChildFrame()->pos(), QPoint(0, 0));
            } else {
                QVERIFY(view->ChildFrame()->isMaximized());
            }
            QTRY_COMPARE_WITH_TIMEOUT(run.State(), int(AUTOPLAY_DONE), 10000);
        }
    }

    // A file opened while continuous playback runs goes to the top left even where another window is.
    void openedAtTheTopLeft() {
        AppFixture fixture;
        QVERIFY(fixture.app->OpenDocumentFile(fixture.Write(MakeBmp(40, 20), "first.bmp")));
        QVERIFY(fixture.app->OpenDocumentFile(fixture.Write(MakeBmp(40, 20), "second.bmp")));
        QVERIFY(fixture.Active()->pos() != QPoint(0, 0));
        fixture.app->m_counters.m_nAutoPlayState = AUTOPLAY_OPEN_NEXT;
        QVERIFY(fixture.app->OpenDocumentFile(fixture.Write(MakeBmp(40, 20), "third.bmp")));
        QCOMPARE(fixture.Active()->pos(), QPoint(0, 0));
        fixture.app->m_counters.m_nAutoPlayState = AUTOPLAY_OFF;
    }

    // A file that does not open costs one step: nothing is open after it, and the next step opens the
    // following file.
    void failedOpenCostsOneStep_data() {
        QTest::addColumn<QByteArray>("broken");
        QTest::newRow("broken GIF") << QByteArray("GIF89a\x01");
        QTest::newRow("gone") << QByteArray();
    }

    void failedOpenCostsOneStep() {
        QFETCH(QByteArray, broken);
        AutoPlayRun run;
        QVERIFY(run.started);
        const QString bad =
            run.Write(std::vector<uint8_t>(broken.begin(), broken.end()), QStringLiteral("a.gif"));
        run.Start({bad, run.Write(MakeBmp(20, 10), QStringLiteral("b.bmp"))});
        if (broken.isEmpty())
            QVERIFY(QFile::remove(bad));
        run.Step();
        QVERIFY(run.Shown().isEmpty());
        QCOMPARE(run.State(), int(AUTOPLAY_DONE));
        QCOMPARE(run.app->m_counters.m_pAutoPlayDoc, nullptr);
        QCOMPARE(run.app->m_counters.m_nOpenDocs, 0);
        run.Step();
        QCOMPARE(run.Shown(), QStringList("b.bmp"));
        QCOMPARE(run.app->m_nAutoPlayIndex, 1);
    }

    // A script does not report its opening: it is shown without the zoom choice and closed at the next
    // step, also when the user has closed it first, or closes a file of the list while it plays.
    void scriptInTheList_data() {
        QTest::addColumn<bool>("closedByUser");
        QTest::newRow("closed by the step") << false;
        QTest::newRow("closed by the user") << true;
    }

    void scriptInTheList() {
        QFETCH(bool, closedByUser);
        AutoPlayRun run;
        QVERIFY(run.started);
        run.Write(MakeBmp(40, 20), QStringLiteral("pic.bmp"));
        const std::string text = "10 START pic.bmp 100\r\n20 END\r\n";
        const QString script =
            run.Write(std::vector<uint8_t>(text.begin(), text.end()), QStringLiteral("a.txt"));
        run.Start({script, run.Write(MakeBmp(20, 10), QStringLiteral("b.bmp"))}, 5);
        run.Step();
        QCOMPARE(run.Shown(), QStringList("a.txt"));
        QCOMPARE(run.State(), int(AUTOPLAY_DONE));
        CFrameView* view = run.Frame().ActiveView();
        QVERIFY(view != nullptr);
        QVERIFY(!view->ChildFrame()->isMaximized());
        QVERIFY(!run.Enabled(ID_END_AUTOPLAY));
        if (closedByUser) {
            run.Frame().SendCommand(ID_FILE_CLOSE);
            QVERIFY(run.Shown().isEmpty());
            QCOMPARE(run.app->m_counters.m_pAutoPlayDoc, nullptr);
        }
        run.Step();
        QCOMPARE(run.Shown(), QStringList("b.bmp"));
        QCOMPARE(run.Frame().MdiArea()->subWindowList().size(), 1);
        QVERIFY(run.Frame().ActiveChild()->isMaximized());
        if (closedByUser) {
            // The user closes the picture too: the step has nothing to close and ends the list.
            run.Frame().SendCommand(ID_FILE_CLOSE);
            QCOMPARE(run.State(), int(AUTOPLAY_DONE));
        }
        run.Step();
        QVERIFY(run.Shown().isEmpty());
        QCOMPARE(run.State(), int(AUTOPLAY_OFF));
    }
};

int RunAutoPlayTests(int argc, char** argv) {
    AutoPlayTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "AutoPlayTest.moc"
