/*
 * Saves pictures from the GIF and BMP views through the frame's commands and checks the files on
 * disk, decoded with giflib, compared byte by byte or set against the output of tarvo-cli. A
 * command asks the fake dialogs for a target; GIF and script saves then start a job that advances
 * on a view timer, while a BMP is written before the command returns. Most tests call OnTimer by
 * hand to look at the state between steps, so a job's file is read only after the job has ended.
 * Targets lie in the fixture's own folder.
 */
#include "GuiTests.h"
#include "SaveFixtures.h"

#include "documents/PinoDoc.h"
#include "views/PinoView.h"

#include <QDir>
#include <QRegularExpression>

using namespace save_test;
using testing_support::ReadWithGiflib;

// Each test builds its own SavingGif, or just the dialog it checks, and the class keeps no state.
// Slots ending in _data fill the rows with which Qt Test repeats the slot of the same name.
class SaveTest : public QObject {
    Q_OBJECT

private slots:
    // The save runs on the IDT_SAVE timer, one frame a step, each shown in the view; ID_PANE_SAVING counts
    // the frames and the commands follow the job.
    void gifSaveSteps() {
        SavingGif gif;
        QVERIFY(gif.view);
        gif.Doc().m_save.nFrameSelect = SAVE_ALL;
        QVERIFY(gif.Enabled(ID_SAVE_IMAGES));
        QVERIFY(!gif.Enabled(ID_ABORT_SAVE));
        QCOMPARE(gif.Pane(), QString());
        gif.Save("out.gif");
        QVERIFY(gif.view->Timers().IsRunning(IDT_SAVE));
        QVERIFY(!gif.Enabled(ID_SAVE_IMAGES));
        QVERIFY(!gif.Enabled(ID_FIRST));
        QVERIFY(!gif.Enabled(ID_PLAY));
        QVERIFY(gif.Enabled(ID_ABORT_SAVE));
        // The pane is read before the step and names the frame about to be saved, counted from 1.
        // The step then saves frame i, counted from 0, and the view moves to it.
        for (int i = 0; i < 10; ++i) {
            // After the first frame the pane also says how long the rest should take.
            const QString pane = gif.Pane();
            QVERIFY2(pane.startsWith(QString::fromUtf8("保存中(ﾌﾚｰﾑ %1 / 10)").arg(i + 1)), qPrintable(pane));
            // No time is given for the first frame, as no step has yet been made from which to
            // estimate; from the second on the text ends with the seconds left.
            QCOMPARE(pane.contains(QRegularExpression(QString::fromUtf8(" 残り約\\d+秒$"))), i > 0);
            gif.view->OnTimer(IDT_SAVE);
            QCOMPARE(gif.Doc().m_nCurFrame, i);
            QCOMPARE(gif.view->ScrollBar()->value(), i);
            QCOMPARE(gif.view->BackingImage().pixel(3, 3), GifColor(i + 1));
            // The tenth step also ends the job: the timer runs while i is below 9 and has stopped
            // at 9, with no extra step to close the file.
            QCOMPARE(gif.view->Timers().IsRunning(IDT_SAVE), i < 9);
        }
        QCOMPARE(gif.Pane(), QString());
        QVERIFY(gif.Enabled(ID_SAVE_IMAGES));
        QVERIFY(gif.Enabled(ID_FIRST));
        QVERIFY(!gif.Enabled(ID_ABORT_SAVE));
        // Decoding with giflib checks the file independently of the view. Frame i has to show
        // colour i + 1, so a lost, repeated or misplaced frame would be noticed.
        const auto written = ReadWithGiflib(gif.File("out.gif"));
        QVERIFY2(written.ok, written.error.c_str());
        QCOMPARE(int(written.frames.size()), 10);
        const auto colors = FirstPixels(written);
        for (int i = 0; i < 10; ++i)
            QVERIFY(SameColor(colors[size_t(i)], GifColor(i + 1)));
    }

    // The window's own timer drives the job to its end.
    void gifSaveOnTimer() {
        SavingGif gif(3);
        QVERIFY(gif.view);
        gif.Doc().m_save.nFrameSelect = SAVE_ALL;
        gif.Save("timed.gif");
        QVERIFY(gif.view->Saver().IsSaving());
        // Waiting this way runs the event loop, which the timer needs in order to fire. No step is
        // called by hand here.
        QTRY_VERIFY_WITH_TIMEOUT(!gif.view->Saver().IsSaving(), 5000);
        QCOMPARE(int(ReadWithGiflib(gif.File("timed.gif")).frames.size()), 3);
    }

    // The same settings give the same file through the view as through tarvo-cli: range, interval,
    // no loop and the optimal palette.
    void gifSaveEqualsCli() {
        SavingGif gif;
        QVERIFY(gif.view);
        gif.dialogs.onExec = [](QDialog& dialog) {
            auto& settings = static_cast<CSaveSettingsDlg&>(dialog);
            CGifAnimePage* page = settings.GifPage();
            // The range button comes first, since the start and end boxes are disabled while all
            // frames are selected.
            QTest::mouseClick(page->SelectButton(SAVE_RANGE), Qt::LeftButton);
            TypeAndLeave(page->StartEdit(), QStringLiteral("3"));
            TypeAndLeave(page->EndEdit(), QStringLiteral("8"));
            // The box counts in hundredths of a second, as a GIF delay does: 25 typed becomes 250
            // in the settings, --interval 250 for tarvo-cli and 25 again in the written frames.
            TypeAndLeave(page->IntervalEdit(), QStringLiteral("25"));
            // The box stands for looping and the setting for its opposite, so this click turns
            // looping off and makes bNoLoop 1, the counterpart of --once.
            QTest::mouseClick(page->LoopBox(), Qt::LeftButton);
            settings.PalettePage()->Trackbar()->setValue(5);
            QTest::mouseClick(Button(*settings.PalettePage(), 1009), Qt::LeftButton);
            settings.accept();
        };
        gif.fixture.Frame().SendCommand(ID_SAVE_SETTINGS);
        const SaveSettings& save = gif.Doc().m_save;
        QCOMPARE(save.nFrameSelect, int32_t(SAVE_RANGE));
        QCOMPARE(save.nStartFrame, 3);
        QCOMPARE(save.nEndFrame, 8);
        QCOMPARE(save.nInterval, 250);
        QCOMPARE(save.bNoLoop, 1);
        QCOMPARE(gif.Doc().m_dwFlags & FDF_PAL_MASK, FDF_PAL_OPTIMAL);
        gif.Save("view.gif");
        gif.RunSteps();

        const std::string cliOut = gif.File("cli.gif");
        QProcess cli;
        // The arguments repeat the choices made in the dialog one by one: frames 3 to 8, the
        // interval, a single run and the optimal palette with parameter 5 from the trackbar.
        cli.start(QStringLiteral(TARVO_CLI_PATH),
                  {QStringLiteral("save"), gif.source, QString::fromStdString(cliOut),
                   QStringLiteral("--frames"), QStringLiteral("3-8"), QStringLiteral("--interval"),
                   QStringLiteral("250"), QStringLiteral("--once"), QStringLiteral("--palette"),
                   QStringLiteral("optimal:5")});
        QVERIFY(cli.waitForFinished(30000));
        QCOMPARE(cli.exitCode(), 0);

        const auto fromView = ReadWithGiflib(gif.File("view.gif"));
        const auto fromCli = ReadWithGiflib(cliOut);
        QVERIFY2(fromView.ok && fromCli.ok, (fromView.error + fromCli.error).c_str());
        // Both ends of the range are included, so 3 to 8 gives 6 frames. The frame counts must
        // agree before the loop, which uses one index for both files.
        QCOMPARE(int(fromView.frames.size()), 6);
        QCOMPARE(fromView.frames.size(), fromCli.frames.size());
        QCOMPARE(fromView.loopCount, fromCli.loopCount);
        QCOMPARE(fromView.screenWidth, 8);
        QCOMPARE(fromView.screenHeight, 6);
        for (size_t i = 0; i < fromView.frames.size(); ++i) {
            const auto& a = fromView.frames[i];
            const auto& b = fromCli.frames[i];
            QCOMPARE(a.delay, 25);
            QCOMPARE(a.delay, b.delay);
            QCOMPARE(a.pixels, b.pixels);
            QCOMPARE(a.colors.size(), b.colors.size());
            // The sizes were found equal just above, so c is valid in both tables. Three bytes of
            // each entry are compared, and the fourth byte is left out.
            for (size_t c = 0; c < a.colors.size(); ++c)
                QVERIFY(std::memcmp(&a.colors[c], &b.colors[c], 3) == 0);
        }
    }

    // "高画質(&Q)", the dither box and the optimise box give tarvo-cli's file for --palette quality
    // --dither fs --optimize, byte for byte; another palette button drops the quality choice.
    void qualityOptionsEqualCli() {
        SavingGif gif;
        QVERIFY(gif.view);
        gif.dialogs.onExec = [](QDialog& dialog) {
            auto& settings = static_cast<CSaveSettingsDlg&>(dialog);
            CPalettePage* palette = settings.PalettePage();
            // The quality button is pressed, given up for the standard one and pressed again, so
            // that the drop to 0 is seen and the file is still saved with the quality palette.
            QTest::mouseClick(Button(*palette, 1030), Qt::LeftButton);
            QCOMPARE(palette->m_nQualityColors, int32_t(kQualityColorsDefault));
            QTest::mouseClick(Button(*palette, 1007), Qt::LeftButton);
            QCOMPARE(palette->m_nQualityColors, 0);
            QTest::mouseClick(Button(*palette, 1030), Qt::LeftButton);
            // The first tick of the dither box selects diffusion, which corresponds to "--dither
            // fs" on the command line.
            QTest::mouseClick(palette->DitherBox(), Qt::LeftButton);
            QTest::mouseClick(settings.GifPage()->OptimizeBox(), Qt::LeftButton);
            // The command line below names no frames and covers the whole animation, so the view
            // has to save all of them for the files to match.
            QTest::mouseClick(settings.GifPage()->SelectButton(SAVE_ALL), Qt::LeftButton);
            settings.accept();
        };
        gif.fixture.Frame().SendCommand(ID_SAVE_SETTINGS);
        const SaveSettings& save = gif.Doc().m_save;
        QCOMPARE(save.nQualityColors, int32_t(kQualityColorsDefault));
        QCOMPARE(save.nDither, int32_t(DITHER_DIFFUSION));
        QCOMPARE(save.bOptimize, 1);
        gif.Save("view.gif");
        gif.RunSteps();

        const std::string cliOut = gif.File("cli.gif");
        QProcess cli;
        cli.start(QStringLiteral(TARVO_CLI_PATH),
                  {QStringLiteral("save"), gif.source, QString::fromStdString(cliOut),
                   QStringLiteral("--palette"), QStringLiteral("quality"), QStringLiteral("--dither"),
                   QStringLiteral("fs"), QStringLiteral("--optimize")});
        QVERIFY(cli.waitForFinished(30000));
        QCOMPARE(cli.exitCode(), 0);
        const auto fromView = testing_support::ReadFileBytes(gif.File("view.gif"));
        const auto fromCli = testing_support::ReadFileBytes(cliOut);
        // Two empty results would also compare equal, so the view's file is checked for content
        // first.
        QVERIFY(!fromView.empty());
        QVERIFY(fromView == fromCli);
        // Equal bytes show only that both programs agree. Decoding shows that the file is a
        // readable GIF with all 10 frames.
        const auto decoded = ReadWithGiflib(gif.File("view.gif"));
        QVERIFY2(decoded.ok, decoded.error.c_str());
        QCOMPARE(int(decoded.frames.size()), 10);
    }

    // A full-colour picture saved as a GIF with the optimal palette of the parameter chosen on the
    // trackbar gives tarvo-cli's file; another parameter gives another palette.
    void optimalParameterEqualsCli() {
        SavingGif gif;
        QVERIFY(gif.view);
        const QString picture = gif.fixture.Write(MakePatternBmp(20, 10), "pattern.bmp");
        QVERIFY(gif.fixture.app->OpenDocumentFile(picture));
        CBmpView* bmp = gif.fixture.ActiveView<CBmpView>();
        QVERIFY(bmp);
        // The saver of the BMP view is separate from the GIF view's, so the fake dialogs are set
        // on it before either command is sent.
        bmp->Saver().SetDialogs(&gif.dialogs);
        gif.dialogs.onExec = [](QDialog& dialog) {
            auto& settings = static_cast<CSaveSettingsDlg&>(dialog);
            // The trackbar starts at 2. The 16 set next is therefore a real change, and the
            // comparison with optimal:2 below would notice if it were ignored.
            QCOMPARE(settings.PalettePage()->Trackbar()->value(), 2);
            settings.PalettePage()->Trackbar()->setValue(16);
            QTest::mouseClick(Button(*settings.PalettePage(), 1009), Qt::LeftButton);
            settings.accept();
        };
        gif.fixture.Frame().SendCommand(ID_SAVE_SETTINGS);
        // The command goes to the active view, now the BMP view, while RunSteps steps the GIF
        // view's saver. The job is therefore stepped by hand here, with a limit of 10 so that a
        // job that never ends cannot hang the test.
        gif.dialogs.path = QString::fromStdString(gif.File("view.gif"));
        gif.dialogs.filterIndex = 1;
        gif.fixture.Frame().SendCommand(ID_SAVE_IMAGES);
        for (int i = 0; i < 10 && bmp->Saver().IsSaving(); ++i)
            bmp->OnTimer(IDT_SAVE);
        QVERIFY(!bmp->Saver().IsSaving());

        // Saves the same picture with the given palette parameter. A timeout or an exit code other
        // than 0 gives false, so a file is not read after a failed run.
        const auto runCli = [&](const QString& parameter, const std::string& out) {
            QProcess cli;
            cli.start(QStringLiteral(TARVO_CLI_PATH),
                      {QStringLiteral("save"), picture, QString::fromStdString(out),
                       QStringLiteral("--palette"), parameter});
            return cli.waitForFinished(30000) && cli.exitCode() == 0;
        };
        QVERIFY(runCli(QStringLiteral("optimal:16"), gif.File("cli16.gif")));
        QVERIFY(runCli(QStringLiteral("optimal:2"), gif.File("cli2.gif")));
        const auto fromView = ReadWithGiflib(gif.File("view.gif"));
        const auto same = ReadWithGiflib(gif.File("cli16.gif"));
        const auto other = ReadWithGiflib(gif.File("cli2.gif"));
        QVERIFY(fromView.ok && same.ok && other.ok);
        QCOMPARE(int(fromView.frames.size()), 1);
        QCOMPARE(int(same.frames.size()), 1);
        // Turns each pixel into its colour as 0xRRGGBB, for example red 255, green 128, blue 0
        // into 0xFF8000. Comparing colours instead of indices makes the order of the entries in
        // the palette irrelevant.
        const auto colorsOf = [](const testing_support::GiflibFile& file) {
            std::vector<uint32_t> colors;
            const auto& frame = file.frames.front();
            for (const uint8_t index : frame.pixels) {
                const RgbQuad& c = frame.colors.at(index);
                colors.push_back(uint32_t(c.rgbRed) << 16 | uint32_t(c.rgbGreen) << 8 | c.rgbBlue);
            }
            return colors;
        };
        QCOMPARE(colorsOf(fromView), colorsOf(same));
        QVERIFY(colorsOf(fromView) != colorsOf(other));
    }

    // The script type runs on the IDT_EXPORT timer: a script and one numbered BMP file per frame beside it.
    void scriptExport() {
        SavingGif gif(3);
        QVERIFY(gif.view);
        gif.Doc().m_save.nFrameSelect = SAVE_ALL;
        // Filter 4 is the script type. It runs on a timer of its own, so the steps below pass
        // IDT_EXPORT; RunSteps would send IDT_SAVE.
        gif.Save("anim.txt", 4);
        QVERIFY(gif.view->Timers().IsRunning(IDT_EXPORT));
        QVERIFY(!gif.view->Timers().IsRunning(IDT_SAVE));
        QVERIFY(!gif.Enabled(ID_SAVE_SETTINGS));
        for (int i = 0; i < 3; ++i) {
            QVERIFY(gif.Pane().startsWith(QString::fromUtf8("保存中(ﾌﾚｰﾑ %1 / 3)").arg(i + 1)));
            gif.view->OnTimer(IDT_EXPORT);
        }
        QVERIFY(!gif.view->Saver().IsSaving());
        QVERIFY(gif.Enabled(ID_SAVE_SETTINGS));
        QCOMPARE(gif.Pane(), QString());
        const std::string script = ReadBytes(gif.File("anim.txt"));
        QVERIFY(script.find("START") != std::string::npos);
        QVERIFY(script.find("END") != std::string::npos);
        for (int i = 0; i < 3; ++i) {
            // The frame files are named from the save folder, the document's title and the frame
            // number, so the expected path is built with the exporter's own function.
            const std::string bmp =
                ScriptFrameFileName(gif.view->Saver().m_strSaveDir.toStdString(), gif.Doc().m_strTitle, i);
            // An 8-bit BMP of 8 x 6: 14 bytes of file header, 40 of picture header, 256 palette
            // entries of 4 bytes and six rows of 8 bytes, 1126 in all. A row of 8 is already a
            // multiple of 4 and needs no padding.
            QCOMPARE(int(ReadBytes(bmp).size()), 14 + 40 + 1024 + 8 * 6);
        }

        // The new script opens with the "START" and "REM LOOP_POINT" frames before the three pictures;
        // the second frame keeps the first picture.
        const QString oldDirectory = QDir::currentPath(); // opening a script changes it
        QVERIFY(gif.fixture.app->OpenDocumentFile(QString::fromStdString(gif.File("anim.txt"))));
        auto* exported = gif.fixture.ActiveView<CPinoView>();
        QVERIFY(exported);
        // The script has five frames: indices 0 and 1 show the first picture, and the last one,
        // index 4, shows the third.
        QCOMPARE(exported->GetPinoDoc().m_nFrameCount, 3 + 2);
        const QRgb first = exported->BackingImage().pixel(2, 2);
        gif.fixture.Frame().SendCommand(ID_NEXT);
        QCOMPARE(exported->GetPinoDoc().m_nCurFrame, 1);
        QCOMPARE(exported->BackingImage().pixel(2, 2), first);
        gif.fixture.Frame().SendCommand(ID_LAST);
        QCOMPARE(exported->GetPinoDoc().m_nCurFrame, 4);
        QVERIFY(exported->BackingImage().pixel(2, 2) != first); // the third picture
        // The current directory belongs to the whole process, so it is put back for the tests that
        // run afterwards.
        QDir::setCurrent(oldDirectory);
    }

    // Abort ends the job with a complete file of the frames so far. Closing the window and quitting
    // ask first: 継続 goes on saving, 中断して閉じる drops what was written and the old file stays.
    void endedEarly_data() {
        QTest::addColumn<int>("command");
        QTest::newRow("abort") << ID_ABORT_SAVE;
        QTest::newRow("close") << ID_FILE_CLOSE;
        QTest::newRow("quit") << ID_APP_EXIT;
    }
    void endedEarly() {
        QFETCH(int, command);
        SavingGif gif;
        QVERIFY(gif.view);
        const std::string old = "GIF89a, the old file";
        // The target already exists, so the save asks how to treat it; the fake's defaults answer
        // "overwrite" and the job starts. The text is there to be recognised later and need not be
        // a complete GIF.
        testing_support::WriteFileBytes(gif.File("part.gif"), std::vector<uint8_t>(old.begin(), old.end()));
        gif.Doc().m_save.nFrameSelect = SAVE_ALL;
        gif.Save("part.gif");
        // Three of ten frames are written, so the job is still running when the command arrives.
        gif.RunSteps(3);
        QVERIFY(gif.view->Saver().IsSaving());
        if (command == ID_ABORT_SAVE) {
            gif.fixture.Frame().SendCommand(ID_ABORT_SAVE);
            QVERIFY(!gif.view->Timers().IsRunning(IDT_SAVE));
            QCOMPARE(gif.Pane(), QString());
            QVERIFY(gif.Enabled(ID_SAVE_IMAGES));
            // Abort keeps the frames saved so far and therefore asks nothing. The old file is
            // replaced by a GIF of 3 frames.
            QCOMPARE(gif.dialogs.abandonAsked, 0);
            const auto written = ReadWithGiflib(gif.File("part.gif"));
            QVERIFY2(written.ok, written.error.c_str());
            QCOMPARE(int(written.frames.size()), 3);
            return;
        }
        // The first answer is to go on: the window must stay open and the job must still be
        // running afterwards.
        gif.dialogs.abandon = false;
        gif.fixture.Frame().SendCommand(command);
        QCOMPARE(gif.dialogs.abandonAsked, 1);
        QCOMPARE(gif.fixture.app->ChildFrames().size(), 1);
        QVERIFY(gif.view->Saver().IsSaving());
        // Two more steps bring the job to five of ten frames, so the second attempt also meets a
        // running save and has to ask again.
        gif.RunSteps(2);
        gif.dialogs.abandon = true;
        gif.fixture.Frame().SendCommand(command);
        QCOMPARE(gif.dialogs.abandonAsked, 2);
        // Closing may finish only when the event loop runs, so both results are waited for.
        // Closing the document removes its child window, while quitting hides the frame.
        if (command == ID_FILE_CLOSE)
            QTRY_VERIFY(gif.fixture.app->ChildFrames().isEmpty());
        else
            QTRY_VERIFY(!gif.fixture.Frame().isVisible());
        QCOMPARE(ReadBytes(gif.File("part.gif")), old);
        // The unfinished output must not stay behind in the target's folder either. Names that
        // begin with a dot count as hidden on Unix, so the listing has to ask for hidden files.
        const QStringList left =
            QDir(QString::fromStdString(gif.fixture.dir.Path().string()))
                .entryList(QStringList{QStringLiteral(".tarvo-*")}, QDir::Hidden | QDir::Files);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
    }

    // The document's own file is refused for every type, and nothing is written.
    // A target that cannot be written (here a folder) is reported once the writing fails; the
    // folder stays. Filters 1 to 4: the GIF, the two BMP types and the script export.
    void unwritableTarget_data() {
        QTest::addColumn<int>("filter");
        for (int f = 1; f <= 4; ++f)
            QTest::newRow(QByteArray::number(f)) << f;
    }
    void unwritableTarget() {
        QFETCH(int, filter);
        SavingGif gif;
        QVERIFY(gif.view);
        const QString folder = QString::fromStdString(gif.File("taken"));
        QVERIFY(QDir().mkdir(folder));
        // The inner folder keeps "taken" from being empty. An empty folder could be removed or
        // replaced to make room for the file, and the check at the end shows that this did not
        // happen.
        QVERIFY(QDir().mkdir(folder + QStringLiteral("/inside")));
        gif.dialogs.path = folder;
        gif.dialogs.filterIndex = filter;
        gif.fixture.Frame().SendCommand(ID_SAVE_IMAGES);
        gif.RunSteps();
        QVERIFY(!gif.view->Saver().IsSaving());
        // Only the last message is compared, which leaves room for an earlier one about the
        // existing target.
        const std::vector<std::string>& messages = gif.fixture.prompt.messages;
        QVERIFY(!messages.empty());
        QCOMPARE(messages.back(), std::string(kSaveFailedMessage));
        QVERIFY(QFileInfo(folder + QStringLiteral("/inside")).isDir());
    }

    void sameName_data() {
        QTest::addColumn<int>("filter");
        // The refusal must not depend on the type: even a BMP or a script aimed at the document's
        // own path would destroy the file it was opened from.
        for (int f = 1; f <= 4; ++f)
            QTest::newRow(QByteArray::number(f)) << f;
    }
    void sameName() {
        QFETCH(int, filter);
        SavingGif gif;
        QVERIFY(gif.view);
        const std::string before = ReadBytes(gif.source.toStdString());
        gif.dialogs.path = gif.source;
        gif.dialogs.filterIndex = filter;
        gif.fixture.Frame().SendCommand(ID_SAVE_IMAGES);
        // Exactly one message is expected and the overwrite dialog stays unopened, so the check
        // for the document's own file comes before the question about existing files.
        QCOMPARE(gif.fixture.prompt.messages, std::vector<std::string>{kSameNameMessage});
        QVERIFY(!gif.view->Saver().IsSaving());
        QCOMPARE(gif.dialogs.overwriteAsked, 0);
        QCOMPARE(ReadBytes(gif.source.toStdString()), before);
    }

    // An existing GIF target: the overwrite dialog opens on "overwrite"; its choice replaces or appends,
    // and Cancel leaves the file.
    void existingGif_data() {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("choice");
        // The number of frames in the file at the end. It holds 2 before the second save, which
        // adds one frame: overwriting leaves 1, appending 2 + 1 = 3, and Cancel the 2 that were
        // there.
        QTest::addColumn<int>("frames");
        QTest::newRow("overwrite") << true << 0 << 1;
        QTest::newRow("append") << true << 1 << 3;
        // The choice is set to append here although the dialog is cancelled, so the row also shows
        // that a choice is ignored without OK.
        QTest::newRow("cancel") << false << 1 << 2;
    }
    void existingGif() {
        QFETCH(bool, ok);
        QFETCH(int, choice);
        QFETCH(int, frames);
        SavingGif gif;
        QVERIFY(gif.view);
        // The first save creates the target with frames 1 and 2. No file exists yet, so the
        // overwrite dialog is not asked.
        gif.Doc().m_save.nFrameSelect = SAVE_RANGE;
        gif.Doc().m_save.nStartFrame = 1;
        gif.Doc().m_save.nEndFrame = 2;
        gif.Save("old.gif");
        gif.RunSteps();
        QCOMPARE(gif.dialogs.overwriteAsked, 0);
        QCOMPARE(int(ReadWithGiflib(gif.File("old.gif")).frames.size()), 2);

        gif.Doc().m_save.nFrameSelect = SAVE_CURRENT;
        // StepTo counts from 0: frame 5 has colour 6, which the last frame in the file must show
        // after both overwriting and appending.
        gif.view->StepTo(5);
        gif.dialogs.overwriteOk = ok;
        gif.dialogs.overwriteChoice = choice;
        gif.Save("old.gif");
        QCOMPARE(gif.dialogs.overwriteAsked, 1);
        QCOMPARE(gif.dialogs.overwriteOpenedWith, 0);
        // Cancel starts no job and leaves m_bAppend at 0. RunSteps then does nothing, since it
        // tests IsSaving before its first step.
        QCOMPARE(gif.view->Saver().IsSaving(), ok);
        QCOMPARE(gif.view->Saver().m_bAppend, ok ? choice : 0);
        gif.RunSteps();
        const auto written = ReadWithGiflib(gif.File("old.gif"));
        QVERIFY2(written.ok, written.error.c_str());
        QCOMPARE(int(written.frames.size()), frames);
        if (ok)
            QVERIFY(SameColor(FirstPixels(written).back(), GifColor(6)));
        QVERIFY(gif.fixture.prompt.messages.empty());
    }

    // An existing BMP target is replaced only on Yes to the question; both BMP types write the
    // current frame at once.
    void existingBmp_data() {
        QTest::addColumn<int>("filter");
        QTest::addColumn<bool>("yes");
        // The expected file size tells the cases apart. A "no" leaves the 3 bytes placed there
        // beforehand, "yes" gives 14 + 40 + 144 = 198 bytes in full colour and 1126 with a
        // palette.
        QTest::addColumn<int>("size");
        // 8 x 6: rows of 24 bytes; 8 bits: rows of 8 bytes behind a 256-entry palette.
        QTest::newRow("full colour, yes") << 2 << true << 14 + 40 + 24 * 6;
        QTest::newRow("full colour, no") << 2 << false << 3;
        QTest::newRow("256 colours, yes") << 3 << true << 14 + 40 + 1024 + 8 * 6;
        QTest::newRow("256 colours, no") << 3 << false << 3;
    }
    void existingBmp() {
        QFETCH(int, filter);
        QFETCH(bool, yes);
        QFETCH(int, size);
        SavingGif gif;
        QVERIFY(gif.view);
        // Three bytes that are no BMP are enough: the question depends on the file being there,
        // not on its contents.
        testing_support::WriteFileBytes(gif.File("pic.bmp"), {1, 2, 3});
        gif.fixture.prompt.answer = yes ? PromptAnswer::Yes : PromptAnswer::No;
        gif.Save("pic.bmp", filter);
        QCOMPARE(gif.fixture.prompt.messages, std::vector<std::string>{kOverwriteQuestion});
        QCOMPARE(gif.dialogs.overwriteAsked, 0);
        // No step is run in this test. The file is complete when the command returns, so the bytes
        // can be read at once.
        QVERIFY(!gif.view->Saver().IsSaving());
        const std::string bytes = ReadBytes(gif.File("pic.bmp"));
        QCOMPARE(int(bytes.size()), size);
        if (yes)
            QCOMPARE(bytes.substr(0, 2), std::string("BM"));
    }

    // The GIF view offers the script type and keeps the target's folder; the BMP view offers three
    // types. Both start from the document's name; a cancelled dialog does nothing, after playback stopped.
    void fileDialog() {
        SavingGif gif;
        QVERIFY(gif.view);
        // Playback is started first so that the check on m_bPlaying can show that the save command
        // stops it, even though the file dialog is then cancelled.
        gif.fixture.Frame().SendCommand(ID_PLAY);
        gif.dialogs.cancelFile = true;
        gif.fixture.Frame().SendCommand(ID_SAVE_IMAGES);
        QCOMPARE(gif.dialogs.fileAsked, 1);
        QCOMPARE(gif.dialogs.shownName, QStringLiteral("anim"));
        QCOMPARE(gif.dialogs.shownFilter, QString::fromUtf8(kSaveFilterScript));
        QVERIFY(!gif.view->m_bPlaying);
        QVERIFY(!gif.view->Saver().IsSaving());
        // A cancelled dialog must not change the remembered folder. It is set by the next save,
        // which has a target.
        QVERIFY(gif.view->Saver().m_strSaveDir.isEmpty());
        gif.dialogs.cancelFile = false;
        gif.Save("kept.bmp", 2);
        QCOMPARE(gif.view->Saver().m_strSaveDir, QString::fromStdString(gif.fixture.dir.File("")));

        // A second set of fake dialogs keeps the names and filters shown to the BMP view apart
        // from those of the GIF view.
        FakeSaveDialogs bmpDialogs;
        QVERIFY(gif.fixture.app->OpenDocumentFile(gif.fixture.Write(MakeBmp(4, 2), "pic.bmp")));
        CBmpView* bmp = gif.fixture.ActiveView<CBmpView>();
        QVERIFY(bmp);
        bmp->Saver().SetDialogs(&bmpDialogs);
        bmpDialogs.path = QString::fromStdString(gif.File("pic.txt"));
        // The BMP view's list ends at type 3. An index beyond it must write no file and must not
        // record the folder.
        bmpDialogs.filterIndex = 4; // no such type here
        gif.fixture.Frame().SendCommand(ID_SAVE_IMAGES);
        QCOMPARE(bmpDialogs.shownName, QStringLiteral("pic"));
        QCOMPARE(bmpDialogs.shownFilter, QString::fromUtf8(kSaveFilterPicture));
        QVERIFY(!QFileInfo::exists(bmpDialogs.path));
        QVERIFY(bmp->Saver().m_strSaveDir.isEmpty());
    }

    // The contour of the current picture goes to the chosen file as tarvo-cli writes it; a BMP
    // document proposes its path ending in .dat, a GIF its name.
    void contourData() {
        SavingGif gif;
        QVERIFY(gif.view);
        const QString bmpPath = gif.fixture.Write(MakeBmp(8, 8), "halves.bmp");
        QVERIFY(gif.fixture.app->OpenDocumentFile(bmpPath));
        CBmpView* bmp = gif.fixture.ActiveView<CBmpView>();
        QVERIFY(bmp);
        bmp->Saver().SetDialogs(&gif.dialogs);
        gif.dialogs.contourPath = QString::fromStdString(gif.File("view.dat"));
        gif.fixture.Frame().SendCommand(ID_SAVE_CONTOUR);
        // The proposed name is the picture's full path with .bmp replaced by .dat.
        QCOMPARE(gif.dialogs.shownContourName, QString::fromStdString(gif.File("halves.dat")));
        QProcess cli;
        cli.start(QStringLiteral(TARVO_CLI_PATH),
                  {QStringLiteral("contour"), bmpPath, QString::fromStdString(gif.File("cli.dat"))});
        QVERIFY(cli.waitForFinished(30000));
        QCOMPARE(cli.exitCode(), 0);
        const std::string written = ReadBytes(gif.File("view.dat"));
        // Two files without any data would be equal too, so the contour must have some length
        // before it is compared with the one from tarvo-cli.
        QVERIFY(written.size() > 4);
        QCOMPARE(written, ReadBytes(gif.File("cli.dat")));

        // A one-colour picture has no outline: nothing is asked or written.
        gif.fixture.app->ChildFrames().constFirst()->activateWindow();
        // The command acts on the active view. The GIF was opened first, so its window is the
        // first child and is brought back in front of the BMP.
        gif.fixture.Frame().MdiArea()->setActiveSubWindow(gif.fixture.app->ChildFrames().constFirst());
        gif.view->Saver().SetDialogs(&gif.dialogs);
        // The name left over from the BMP is cleared; an empty string afterwards then proves that
        // the file dialog was not opened for the GIF's one-colour frame.
        gif.dialogs.shownContourName.clear();
        gif.dialogs.contourPath = QString::fromStdString(gif.File("none.dat"));
        gif.fixture.Frame().SendCommand(ID_SAVE_CONTOUR);
        QVERIFY(gif.dialogs.shownContourName.isEmpty());
        QVERIFY(!QFileInfo::exists(gif.dialogs.contourPath));
    }

    // The dialog opens on its choice, and a click changes it.
    void overwriteDialog() {
        COverwriteDlg dialog;
        QCOMPARE(dialog.windowTitle(), QString::fromUtf8("ファイルの上書き方法の確認"));
        // The choice is set before the dialog is shown, as the buttons take their state from it: 0
        // is overwrite and 1 is append.
        dialog.m_nChoice = 1;
        dialog.show();
        QVERIFY(dialog.AppendButton()->isChecked());
        QVERIFY(!dialog.OverwriteButton()->isChecked());
        QTest::mouseClick(dialog.OverwriteButton(), Qt::LeftButton);
        QCOMPARE(dialog.m_nChoice, 0);
        // Space selects the radio button from the keyboard, and the field must follow just as it
        // does for a click.
        QTest::keyClick(dialog.AppendButton(), Qt::Key_Space);
        QCOMPARE(dialog.m_nChoice, 1);
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
};

// Passes on the result of qExec, 0 when no test failed, so that the caller can combine it with
// other test classes.
int RunSaveTests(int argc, char** argv) {
    SaveTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SaveTest.moc"
