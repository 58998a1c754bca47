/*
 * Drives the application through its public surface, from start and command line to menu commands,
 * the open and options dialogs, dropped files, recent files and shutdown, and checks windows,
 * menus, counters and messages after each step. Most tests build their own AppFixture, write small
 * GIF or BMP files through it and open them by path or by command. Modal dialogs are answered by a
 * zero-delay timer queued before the command that shows them. Stored settings and the fast-save
 * flag outlive a single application, so tests that change them clear or reset them.
 */
#include "GuiFixtures.h"
#include "GuiTests.h"

#include "dialogs/OptionDlg.h"
#include "documents/FrameDoc.h"
#include "documents/GifDoc.h"
#include "gif_test_files.h"
#include "qt/CommandIds.h"
#include "views/BmpView.h"
#include "views/GifView.h"
#include "views/ViewSaver.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QMimeData>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QUrl>

using namespace gui_test;

class AppTest : public QObject {
    Q_OBJECT

private slots:
    void startsWithoutDocument() {
        AppFixture fixture;
        QVERIFY(fixture.started);
        QVERIFY(fixture.Frame().isVisible());
        // 128 is the menu without a document; closingTheWindowClosesTheDocument expects it back
        // once the last window is gone.
        QCOMPARE(fixture.Frame().CurrentMenuId(), 128);
        QVERIFY(fixture.app->ChildFrames().isEmpty());
        QCOMPARE(fixture.app->m_nAutoPlayTimer, 1000);
        QCOMPARE(fixture.app->m_bUseCapture, 0);
    }

    void templatesInOrder() {
        AppFixture fixture;
        const QList<CDocTemplate>& templates = fixture.app->Templates();
        // A failed QCOMPARE returns from the test, so the loop below never indexes a list of
        // another size.
        QCOMPARE(templates.size(), 4);
        const int ids[] = {129, 130, 131, 132};
        const char* filters[] = {"Movie File(*.*)", "GIF File(*.gif)", "BMP File(*.bmp)", "PINO File(*.txt)"};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(templates[i].nResourceId, ids[i]);
            QCOMPARE(templates[i].DocStringPart(1), QStringLiteral("Tarvo"));
            QCOMPARE(templates[i].DocStringPart(3), QString::fromUtf8(filters[i]));
        }
    }

    void opensByExtension_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("gif");
        QTest::newRow("gif") << "anim.gif" << true;
        // The rows in other letter case keep the extension comparison from becoming
        // case-sensitive.
        QTest::newRow("GIF in capitals") << "ANIM.GIF" << true;
        QTest::newRow("bmp") << "pic.bmp" << false;
        QTest::newRow("Bmp mixed case") << "pic.Bmp" << false;
    }

    // The extension picks the document kind, its view and its menu; the open counts the document.
    void opensByExtension() {
        QFETCH(QString, name);
        QFETCH(bool, gif);
        AppFixture fixture;
        const QString path = gif ? fixture.Write(MakeCountingGif(30, 20, 2), name.toStdString())
                                 : fixture.Write(MakeBmp(30, 20), name.toStdString());
        QVERIFY(fixture.app->OpenDocumentFile(path) != nullptr);
        QCOMPARE(fixture.app->ChildFrames().size(), 1);
        QCOMPARE(fixture.app->m_counters.m_nOpenDocs, 1);
        QCOMPARE(fixture.Active(), fixture.app->ChildFrames().constFirst());
        // The two checks together pin the view to one kind: for a GIF the first cast must succeed
        // and the second must give null, for a BMP the reverse.
        QCOMPARE(fixture.ActiveView<CGifView>() != nullptr, gif);
        QCOMPARE(fixture.ActiveView<CBmpView>() != nullptr, !gif);
        QCOMPARE(fixture.Frame().CurrentMenuId(), gif ? 130 : 131);
        QCOMPARE(fixture.Active()->windowTitle(), name);
    }

    void pathOpenedTwiceActivatesTheFirstWindow() {
        AppFixture fixture;
        const QString gif = fixture.Write(MakeCountingGif(30, 20, 2), "a.gif");
        const QString bmp = fixture.Write(MakeBmp(30, 20), "b.bmp");
        CFrameDoc* first = fixture.app->OpenDocumentFile(gif);
        QVERIFY(first != nullptr);
        // The bitmap is opened in between so that the GIF is no longer active. Only then does the
        // second open of the GIF show an effect: the menu goes from 131 back to 130 while the
        // window and document counts stay at 2.
        QVERIFY(fixture.app->OpenDocumentFile(bmp) != nullptr);
        QCOMPARE(fixture.Frame().CurrentMenuId(), 131);
        QCOMPARE(fixture.app->OpenDocumentFile(gif), first);
        QCOMPARE(fixture.app->ChildFrames().size(), 2);
        QCOMPARE(&fixture.Active()->GetDocument(), first);
        QCOMPARE(fixture.Frame().CurrentMenuId(), 130);
        QCOMPARE(fixture.app->m_counters.m_nOpenDocs, 2);
    }

    void failedOpenLeavesNoWindow_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content"); // empty: no file
        // How many prompts the failed open may raise. A missing file and an unreadable bitmap
        // raise none; the refused GIF and the refused movie raise one each.
        QTest::addColumn<int>("messages");
        QTest::newRow("missing file") << "none.gif" << QByteArray() << 0;
        QTest::newRow("not a bmp") << "x.bmp" << QByteArray("not a bitmap at all, not at all") << 0;
        // The low three bits of 0x83 are 3, which gives a global table of 2^(3+1) = 16 colours,
        // hence 16 * 3 = 48 table bytes. The length 13 must be passed because the header contains
        // zero bytes, at which a plain C string would end.
        QTest::newRow("gif of 16 colours")
            << "c16.gif" << QByteArray("GIF89a\x01\x00\x01\x00\x83\x00\x00", 13) + QByteArray(48, '\0') + ";"
            << 1;
        QTest::newRow("movie kind, not a movie") << "x.png" << QByteArray("png") << 1;
    }

    void failedOpenLeavesNoWindow() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(int, messages);
        AppFixture fixture;
        const std::string path = fixture.dir.File(name.toStdString());
        if (!content.isEmpty())
            testing_support::WriteFileBytes(path, std::vector<uint8_t>(content.begin(), content.end()));
        QVERIFY(fixture.app->OpenDocumentFile(QString::fromStdString(path)) == nullptr);
        QVERIFY(fixture.app->ChildFrames().isEmpty());
        // The MDI area is checked apart from the application's own list, since a subwindow left
        // behind there would not show in ChildFrames().
        QVERIFY(fixture.Frame().MdiArea()->subWindowList().isEmpty());
        QCOMPARE(fixture.app->m_counters.m_nOpenDocs, 0);
        QCOMPARE(int(fixture.prompt.messages.size()), messages);
        QVERIFY(fixture.app->RecentFiles().Files().isEmpty());
    }

    void closingTheWindowClosesTheDocument() {
        AppFixture fixture;
        QVERIFY(fixture.app->OpenDocumentFile(fixture.Write(MakeCountingGif(30, 20, 2), "a.gif")));
        fixture.Frame().SendCommand(ID_FILE_CLOSE);
        // The subwindow may go only when events are processed, so this polls while the event loop
        // runs. The plain checks after it rely on the close being finished.
        QTRY_VERIFY(fixture.Frame().MdiArea()->subWindowList().isEmpty());
        QVERIFY(fixture.app->ChildFrames().isEmpty());
        QCOMPARE(fixture.app->m_counters.m_nOpenDocs, 0);
        QCOMPARE(fixture.Frame().CurrentMenuId(), 128);
    }

    // The GIF option of the Options dialog, driven through the menu command and the open dialog: off,
    // a small global table is refused with its message and a long GIF opens with a message that
    // only its first 1024 frames are shown; ticked, both open whole and silently; the choice is
    // written at exit and read at start, before a file named on the command line opens.
    void anyPaletteOption() {
        ClearSettings();
        testing_support::TempDir dir;
        const std::string small = dir.File("small.gif");
        gif_test::GifBuilder two;
        gif_test::ImageBlock picture;
        picture.width = 3;
        picture.height = 2;
        picture.pixels = {0, 1, 1, 0, 1, 0};
        // With 0x80 the size bits are zero, so the global table has 2^(0+1) = 2 colours, enough
        // for the pixel values 0 and 1 but far below the 256 that the option asks for when off.
        two.Screen(3, 2, 0x80).Image(picture).Trailer();
        testing_support::WriteFileBytes(small, two.Data());
        const std::string longGif = dir.File("long.gif");
        gif_test::GifBuilder many;
        many.Screen(2, 2);
        gif_test::ImageBlock pixel;
        // 1100 frames are 76 more than the 1024 shown with the option off. The cast wraps the
        // colour index at 256, so frame 256 uses index 0 again and the last frame, 1099, uses 75.
        for (int i = 0; i < 1100; ++i) {
            pixel.pixels = {uint8_t(i)};
            many.Image(pixel);
        }
        testing_support::WriteFileBytes(longGif, many.Trailer().Data());

        auto openThroughDialog = [](AppFixture& fixture, const std::string& path) {
            // Queued before the command because SendCommand returns only after the dialog has
            // closed; the timer fires inside the dialog's own event loop. The captured references
            // stay valid for the same reason.
            QTimer::singleShot(0, [&] {
                if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                    dialog->selectFile(QString::fromStdString(path));
                    // accept() is protected in QFileDialog but public in QDialog. The call is
                    // virtual, so QFileDialog's version still runs.
                    static_cast<QDialog*>(dialog)->accept();
                }
            });
            fixture.Frame().SendCommand(ID_FILE_OPEN);
        };
        auto setOption = [](AppFixture& fixture, bool on) {
            // Stays empty if the active modal widget is not the options dialog, so the caller's
            // comparison of the label also proves that the dialog appeared.
            QString label;
            QTimer::singleShot(0, [&] {
                auto* dialog = qobject_cast<COptionDlg*>(QApplication::activeModalWidget());
                if (!dialog)
                    return;
                label = dialog->AnyPaletteCheckBox()->text();
                // click() toggles the box, so it is used only when the state differs from the one
                // wanted.
                if (dialog->AnyPaletteCheckBox()->isChecked() != on)
                    dialog->AnyPaletteCheckBox()->click();
                dialog->accept();
            });
            fixture.Frame().Actions().Get(ID_OPTIONS)->trigger();
            return label;
        };
        {
            // False keeps the stored settings, which is what lets a later fixture see what an
            // earlier one wrote; settingsPersistAcrossARestart depends on it too.
            AppFixture fixture(false);
            openThroughDialog(fixture, small);
            QCOMPARE(fixture.app->ChildFrames().size(), 0);
            QCOMPARE(fixture.prompt.messages, std::vector<std::string>{kGifTableSizeMessage});
            // Emptied after each check so that the next comparison sees only the messages of its
            // own open.
            fixture.prompt.messages.clear();
            openThroughDialog(fixture, longGif);
            QCOMPARE(fixture.app->ChildFrames().size(), 1);
            QCOMPARE(fixture.Active()->GetDocument().m_nFrameCount, kMaxGifFrames);
            QCOMPARE(fixture.prompt.messages, std::vector<std::string>{kGifFirstFramesMessage});
            fixture.prompt.messages.clear();

            QCOMPARE(setOption(fixture, true),
                     QString::fromUtf8("256色未満のGIFと1024フレームを超えるGIFも開く"));
            openThroughDialog(fixture, small);
            QCOMPARE(fixture.app->ChildFrames().size(), 2);
            QCOMPARE(fixture.Active()->GetDocument().m_nFrameCount, 1);
            // Both windows are closed before the long GIF is opened again. A path that is still
            // open only has its window activated, and that document would keep the 1024 frames it
            // was loaded with.
            fixture.Active()->close();
            QTRY_COMPARE(fixture.app->ChildFrames().size(), 1);
            fixture.Active()->close();
            QTRY_COMPARE(fixture.app->ChildFrames().size(), 0);
            openThroughDialog(fixture, longGif);
            QCOMPARE(fixture.app->ChildFrames().size(), 1);
            QCOMPARE(fixture.Active()->GetDocument().m_nFrameCount, 1100);
            QVERIFY(fixture.prompt.messages.empty());
            // The option reaches the store here, so this has to come before the settings are read
            // below.
            fixture.app->ExitInstance();
        }
        QSettings settings(QStringLiteral("Zirovazu"), QStringLiteral("Tarvo"));
        QCOMPARE(settings.value(QStringLiteral("Option/AnyPalette")).toInt(), 1);
        {
            testing_support::RecordingPrompt prompt;
            CTarvoApp app(&prompt);
            // The two-colour GIF is refused while the option is off, and InitInstance fails when
            // its file does not open. Success here therefore shows that the option was read before
            // the file.
            QVERIFY(app.InitInstance({"tarvo", QString::fromStdString(small)}));
            QCOMPARE(app.ChildFrames().size(), 1);
            QVERIFY(prompt.messages.empty());
        }
        // Keeps the ticked option from reaching the tests that run later.
        ClearSettings();
    }

    // The recent-file list (four, newest first) and SaveFlag are written at exit and read at start.
    void settingsPersistAcrossARestart() {
        ClearSettings();
        QStringList opened;
        {
            AppFixture first(false);
            for (const char* name : {"a.gif", "b.gif", "c.gif", "d.gif", "e.gif"}) {
                const QString path = first.Write(MakeCountingGif(10, 10, 1), name);
                QVERIFY(first.app->OpenDocumentFile(path));
                // Prepending gives e, d, c, b, a. The first four are the expected list, so a.gif,
                // the oldest, drops out.
                opened.prepend(path);
            }
            QCOMPARE(first.app->RecentFiles().Files(), opened.mid(0, 4));
            first.app->m_bUseCapture = 1;
            CViewSaver::SetFastSave(true);
            first.app->ExitInstance();
            // The flag is static and would survive into the second application. Resetting it after
            // the exit means that the true found below can only come from the stored settings.
            CViewSaver::SetFastSave(false);
        }
        AppFixture second(false);
        QVERIFY(second.started);
        QCOMPARE(second.app->m_bUseCapture, 1);
        QCOMPARE(second.app->m_nAutoPlayTimer, 1000);
        QVERIFY(CViewSaver::FastSave());
        CViewSaver::SetFastSave(false);
        QCOMPARE(second.app->RecentFiles().Files(), opened.mid(0, 4));
        QAction* firstEntry = second.Frame().Actions().Get(ID_FILE_MRU_FILE1);
        // The "&1 " prefix makes the digit the entry's keyboard mnemonic.
        QCOMPARE(firstEntry->text(), QStringLiteral("&1 ") + AbbreviatedPath(opened[0], kRecentMenuLength));
        second.Frame().UpdateCommandUi();
        QVERIFY(firstEntry->isEnabled());
        QSettings settings(QStringLiteral("Zirovazu"), QStringLiteral("Tarvo"));
        QCOMPARE(settings.value(QStringLiteral("Option/SaveFlag")).toInt(), 1);
        // Stored names count from 1 and the list from 0, so File4 is opened[3], which is b.gif.
        QCOMPARE(settings.value(QStringLiteral("Recent File List/File4")).toString(), opened[3]);
    }

    // Long paths keep their first folder and as many last parts as fit; ampersands show as written.
    void recentFileMenuTexts() {
        const struct {
            const char* path;
            const char* text;
        } cases[] = {
            {"/tmp/a.gif", "&1 /tmp/a.gif"},
            {"/home/someone/pictures/holidays/2026/summer/beach/sunset.gif",
             "&1 /home/.../holidays/2026/summer/beach/sunset.gif"},
            {"/home/someone/a-folder-with-a-very-long-name-indeed/and-a-long-file-name.gif",
             "&1 /home/.../and-a-long-file-name.gif"},
            {"/srv/R&D/q1/loop.gif", "&1 /srv/R&&D/q1/loop.gif"},
        };
        // The second path has 60 characters. Dropping only "someone" for "..." would leave 56,
        // still too long, so "pictures" goes as well and 47 remain. In the third path the long
        // folder does not fit, and only the file name follows the dots.
        for (const auto& c : cases) {
            const CRecentFileList list(QStringList{QString::fromUtf8(c.path)});
            QCOMPARE(list.MenuText(0), QString::fromUtf8(c.text));
            // The limit applies to the path alone. "&1 " adds three characters and the doubled
            // ampersand of "R&D" one more, so the allowance of five covers each row.
            QVERIFY(list.MenuText(0).size() <= kRecentMenuLength + 5);
        }
    }

    // An entry of the recent-file list opens its file; one that no longer opens leaves the list.
    void recentFileEntries() {
        AppFixture fixture;
        const QString kept = fixture.Write(MakeCountingGif(10, 10, 1), "kept.gif");
        const QString gone = fixture.Write(MakeCountingGif(10, 10, 1), "gone.gif");
        QVERIFY(fixture.app->OpenDocumentFile(kept));
        QVERIFY(fixture.app->OpenDocumentFile(gone));
        // Both documents have to be closed first, because choosing an entry whose file is still
        // open would merely activate its window.
        for (CChildFrame* child : fixture.app->ChildFrames())
            child->close();
        QTRY_VERIFY(fixture.app->ChildFrames().isEmpty());
        QFile::remove(gone);
        fixture.Frame().SendCommand(ID_FILE_MRU_FILE1); // gone.gif, the newest
        QCOMPARE(fixture.app->RecentFiles().Files(), QStringList{kept});
        // The same command now means another file: with gone.gif removed from the list, kept.gif
        // has moved up to the first place.
        fixture.Frame().SendCommand(ID_FILE_MRU_FILE1);
        QCOMPARE(fixture.app->ChildFrames().size(), 1);
        QCOMPARE(QString::fromStdString(fixture.Active()->GetDocument().GetPathName()), kept);
    }

    void commandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("embedded");
        QTest::addColumn<bool>("automated");
        // The first argument is the program's own name and must not be taken for a file.
        QTest::newRow("nothing") << QStringList{"tarvo"} << "" << false << false;
        QTest::newRow("a file") << QStringList{"tarvo", "x.gif"} << "x.gif" << false << false;
        QTest::newRow("embedding") << QStringList{"tarvo", "-Embedding"} << "" << true << false;
        QTest::newRow("automation, other case") << QStringList{"tarvo", "/automation"} << "" << false << true;
        QTest::newRow("first file wins")
            << QStringList{"tarvo", "a.gif", "b.gif"} << "a.gif" << false << false;
    }

    void commandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, file);
        QFETCH(bool, embedded);
        QFETCH(bool, automated);
        const CommandLineInfo info = ParseCommandLine(arguments);
        QCOMPARE(info.strFileName, file);
        QCOMPARE(info.bRunEmbedded, embedded);
        QCOMPARE(info.bRunAutomated, automated);
    }

    void commandLineStart() {
        ClearSettings();
        // The prompt and the directory are declared outside the blocks so that they outlive each
        // application; every block destroys its application before the next one is made.
        testing_support::RecordingPrompt prompt;
        testing_support::TempDir dir;
        {
            // A file that does not open ends the program.
            CTarvoApp app(&prompt);
            QVERIFY(!app.InitInstance({"tarvo", QString::fromStdString(dir.File("missing.gif"))}));
        }
        {
            CTarvoApp app(&prompt);
            const std::string path = dir.File("ok.bmp");
            testing_support::WriteFileBytes(path, MakeBmp(12, 8));
            QVERIFY(app.InitInstance({"tarvo", QString::fromStdString(path)}));
            QCOMPARE(app.ChildFrames().size(), 1);
            QVERIFY(app.MainFrame()->isVisible());
        }
        {
            CTarvoApp app(&prompt);
            QVERIFY(app.InitInstance({"tarvo", "-Embedding"}));
            // An embedded start succeeds but leaves the main window hidden, unlike the start with
            // a file above.
            QVERIFY(!app.MainFrame()->isVisible());
        }
    }

    // The open dialog lists the filter's descriptions exactly as written.
    void openDialogFilter() {
        const QList<FileFilterEntry> entries = ParseFileFilter(QString::fromUtf8(kOpenFilter));
        QCOMPARE(entries.size(), 8);
        QCOMPARE(entries[0].description,
                 QString::fromUtf8("すべての画像ﾌｧｲﾙ (*.mpg;*.mov;*.avi;*.gif;*.bmp)"));
        QCOMPARE(entries[0].patterns.size(), 5);
        QCOMPARE(entries[6].description, QString::fromUtf8("ﾋﾟﾉちゃん用ﾃﾞｰﾀﾌｧｲﾙ (*.txt)"));
        QCOMPARE(entries[7].patterns, QStringList{"*.*"});

        QFileDialog dialog;
        // Only Qt's own dialog has the child widgets searched below; a native one would offer no
        // combo box to inspect.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        // With this option Qt cuts the trailing pattern list from the text it shows. QtNameFilters
        // therefore appends a second list after the description, so that the one written in the
        // description itself stays visible.
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        dialog.setNameFilters(QtNameFilters(entries));
        auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        QVERIFY(combo != nullptr);
        QCOMPARE(combo->count(), 8);
        for (int i = 0; i < 8; ++i)
            QCOMPARE(combo->itemText(i), entries[i].description);
        // The hidden patterns are the entry's own, in the form the dialog filters by.
        QCOMPARE(QtNameFilters(entries)[0],
                 entries[0].description + QStringLiteral(" (*.mpg *.mov *.avi *.gif *.bmp)"));
        // "*.*" turns into "*", since as a plain wildcard it would demand a dot in the file name.
        QCOMPARE(QtNameFilters(entries)[7], entries[7].description + QStringLiteral(" (*)"));
    }

    // The open command's dialog lists the filter, and the file chosen in it opens; cancelling opens
    // nothing.
    void openCommandOpensTheChosenFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accept");
        QTest::newRow("gif") << "chosen.gif" << true;
        QTest::newRow("bmp") << "chosen.bmp" << true;
        QTest::newRow("cancelled") << "chosen.gif" << false;
    }

    void openCommandOpensTheChosenFile() {
        QFETCH(QString, name);
        QFETCH(bool, accept);
        AppFixture fixture;
        const QString path = name.endsWith(QLatin1String(".gif"))
                                 ? fixture.Write(MakeCountingGif(10, 10, 1), name.toStdString())
                                 : fixture.Write(MakeBmp(10, 10), name.toStdString());
        QStringList shownFilters;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // If the combo box is not found the list stays empty, and the size check after the
            // command fails.
            if (auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
                for (int i = 0; i < combo->count(); ++i)
                    shownFilters << combo->itemText(i);
            }
            if (accept) {
                dialog->selectFile(path);
                static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept checks the choice
            } else {
                dialog->reject();
            }
        });
        fixture.Frame().SendCommand(ID_FILE_OPEN);
        // The filter's own entries, and the movie types it does not name after its movie entries.
        QCOMPARE(shownFilters.size(), 9);
        QCOMPARE(shownFilters[0], QString::fromUtf8("すべての画像ﾌｧｲﾙ (*.mpg;*.mov;*.avi;*.gif;*.bmp)"));
        // The added entry takes index 4 and moves those behind it by one, so the bitmap entry
        // stands at 6, where the parsed filter has the *.txt entry.
        QCOMPARE(shownFilters[4], QString::fromUtf8("MPEG-4 / Matroska / WebM / MPEG-TS"));
        QCOMPARE(shownFilters[6], QString::fromUtf8("ﾋﾞｯﾄﾏｯﾌﾟ (*.bmp)"));
        QCOMPARE(fixture.app->ChildFrames().size(), accept ? 1 : 0);
        if (accept)
            QCOMPARE(QString::fromStdString(fixture.Active()->GetDocument().GetPathName()), path);
    }

    void droppedFilesOpen() {
        AppFixture fixture;
        const QString gif = fixture.Write(MakeCountingGif(10, 10, 1), "drop.gif");
        const QString bmp = fixture.Write(MakeBmp(10, 10), "drop.bmp");
        QMimeData mime;
        // The third address is not a local file and is passed over, which is why three URLs give
        // two windows.
        mime.setUrls(
            {QUrl::fromLocalFile(gif), QUrl::fromLocalFile(bmp), QUrl(QStringLiteral("https://x/y.gif"))});
        // OnDropFiles is called directly below, without any drag events, so the window's readiness
        // to receive drops needs its own check.
        QVERIFY(fixture.Frame().acceptDrops());
        fixture.Frame().OnDropFiles(mime);
        QCOMPARE(fixture.app->ChildFrames().size(), 2);
        // One that does not open says why in the status bar.
        const QString text = fixture.Write({'n', 'o', 't'}, "text.bmp");
        // setUrls replaces the earlier list, so the first two files are not dropped again.
        mime.setUrls({QUrl::fromLocalFile(text)});
        fixture.Frame().OnDropFiles(mime);
        QCOMPARE(fixture.app->ChildFrames().size(), 2);
        // The message names the file without its folder and then gives the reason.
        QCOMPARE(fixture.Frame().statusBar()->currentMessage(),
                 QString::fromUtf8("text.bmp を開けませんでした: このﾌﾟﾛｸﾞﾗﾑで読めるﾋﾞｯﾄﾏｯﾌﾟではありません"));
    }

    // A path beginning with "/" is a file unless it names a switch.
    void absolutePathOnTheCommandLine() {
        const CommandLineInfo info = ParseCommandLine({"tarvo", "/no/such/file.gif"});
        QCOMPARE(info.strFileName, QStringLiteral("/no/such/file.gif"));
    }
};

// Returns 0 when all tests pass. A QApplication must already exist, because qExec creates none and
// openDialogFilter builds a file dialog without starting the application.
int RunAppTests(int argc, char** argv) {
    AppTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "AppTest.moc"
