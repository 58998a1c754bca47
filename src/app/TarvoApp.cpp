/*
 * Runs the application around the main window: it opens files into child windows, steps through
 * continuous playback and answers its share of the routed commands. The command line, the open
 * dialog, the recent list and playback all open files through OpenDocumentFile, which enters the
 * new frame in m_frames. OnChildClosed takes it out again, and the lookups, the search for running
 * saves and the closing of all windows work from that list. InitInstance comes first, because it
 * loads the templates and creates the window that opening needs. m_counters holds the playback
 * state shared with documents and views.
 */
#include "app/TarvoApp.h"

#include "app/ChildFrame.h"
#include "app/MainFrame.h"
#include "app/OpenFailure.h"
#include "dialogs/AboutDlg.h"
#include "dialogs/AutoPlayDlg.h"
#include "dialogs/HelpWindow.h"
#include "dialogs/OptionDlg.h"
#include "documents/FrameDoc.h"
#include "documents/PinoDoc.h"
#include "documents/TarvoDoc.h"
#include "qt/CommandIds.h"
#include "qt/DialogLooks.h"
#include "qt/FileFilters.h"
#include "qt/QtPrompt.h"
#include "views/FrameView.h"
#include "views/ViewSaver.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QStatusBar>

#include <cstdio>

// Descriptions and patterns alternate, separated by a bar, and a double bar ends the list.
// Semicolons separate the patterns of one entry.
const char kOpenFilter[] =
    "すべての画像ﾌｧｲﾙ (*.mpg;*.mov;*.avi;*.gif;*.bmp)|*.mpg;*.mov;*.avi;*.gif;*.bmp|MPEG File "
    "(*.mpg)|*.mpg|Quick Time Movie (*.mov)|*.mov|Video for Windows (*.avi)|*.avi|Gif File "
    "(*.gif)|*.gif|ﾋﾞｯﾄﾏｯﾌﾟ (*.bmp)|*.bmp|ﾋﾟﾉちゃん用ﾃﾞｰﾀﾌｧｲﾙ (*.txt)|*.txt|すべてのﾌｧｲﾙ (*.*)|*.*||";

CommandLineInfo ParseCommandLine(const QStringList& arguments) {
    CommandLineInfo info;
    // Argument 0 is the program itself.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Switches start with "-", or with "/" as on Windows; any other "/..." is a path.
        const bool dash = argument.startsWith(QLatin1Char('-'));
        const QString name = argument.mid(1);
        if (dash || argument.startsWith(QLatin1Char('/'))) {
            if (name.compare(QLatin1String("Embedding"), Qt::CaseInsensitive) == 0) {
                info.bRunEmbedded = true;
                continue;
            }
            if (name.compare(QLatin1String("Automation"), Qt::CaseInsensitive) == 0) {
                info.bRunAutomated = true;
                continue;
            }
            // An unknown dash switch is dropped, while an unknown "/..." argument falls through
            // and counts as a file.
            if (dash)
                continue;
        }
        // The first file wins: "-x /tmp/a.gif b.gif" skips -x, takes /tmp/a.gif and ignores b.gif.
        if (info.strFileName.isEmpty())
            info.strFileName = argument;
    }
    return info;
}

// Members are initialized in the order of their declaration, not of this list: m_pOwnPrompt must
// be declared before m_prompt, which may refer to it, and m_prompt before m_environment, which
// receives it.
CTarvoApp::CTarvoApp(Prompt* prompt)
    : m_pOwnPrompt(prompt ? nullptr : std::make_unique<QtPrompt>()),
      m_prompt(prompt ? *prompt : *m_pOwnPrompt),
      m_pAutoPlayDialogs(&ProgramAutoPlayDialogs()), m_environment{m_counters, m_prompt, false,
                                                                   &m_soundPlayer, &m_screenCapture} {}

CTarvoApp::~CTarvoApp() {
    // Windows close their documents while the application's counters still exist.
    for (CChildFrame* frame : std::as_const(m_frames))
        frame->onClosed = nullptr;
    // The list is emptied before the frames are deleted, so that a lookup made meanwhile finds no
    // half-destroyed frame.
    const QList<CChildFrame*> frames = m_frames;
    m_frames.clear();
    qDeleteAll(frames);
    // The QPointer is null if the help window has already gone, and deleting null does nothing.
    delete m_pHelpWindow.data();
}

bool CTarvoApp::InitInstance(const QStringList& arguments) {
    m_recentFiles = CRecentFileList(CAppSettings::ReadRecentFiles());
    m_templates = CreateDocTemplates();

    m_pMainFrame = std::make_unique<CMainFrame>(this);
    // The program's own prompt is made in the constructor, before there is a window to be its
    // parent.
    if (m_pOwnPrompt)
        m_pOwnPrompt->SetParent(m_pMainFrame.get());
    ShowRecentFiles();

    const CommandLineInfo info = ParseCommandLine(arguments);
    // There is no automation server here: the switches start the program without its window.
    if (info.bRunEmbedded || info.bRunAutomated)
        return true;

    // The window is shown before the file opens, so that the child window sizes itself in it. The
    // file opens under the GIF option already.
    m_environment.anyPalette = CAppSettings::ReadOptions().nAnyPalette != 0;
    m_pMainFrame->show();
    // A file of the command line that does not open ends the program, saying why first.
    if (!info.strFileName.isEmpty() && !OpenDocumentFile(info.strFileName)) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(m_strLastOpenFailure));
        return false;
    }

    const CAppSettings::Options options = CAppSettings::ReadOptions();
    m_bUseCapture = options.nSaveFlag;
    m_nAutoPlayTimer = options.nAutoPlayTimer;
    CViewSaver::SetFastSave(options.nFastSave != 0);
    m_counters.m_nAutoPlayState = AUTOPLAY_OFF;
    m_nAutoPlayIndex = 0;
    m_counters.m_pAutoPlayDoc = nullptr;
    m_nAutoPlayZoom = 2;
    return true;
}

// Changes made in the option dialog live only in memory until this runs.
void CTarvoApp::ExitInstance() {
    CAppSettings::WriteOptions(
        {m_bUseCapture, m_nAutoPlayTimer, m_environment.anyPalette ? 1 : 0, CViewSaver::FastSave() ? 1 : 0});
    CAppSettings::WriteRecentFiles(m_recentFiles.Files());
}

CChildFrame* CTarvoApp::FindOpenFrame(const QString& path) const {
    const QString wanted = QFileInfo(path).absoluteFilePath();
    for (CChildFrame* frame : m_frames) {
        // Both sides are made absolute, so "a.gif" opened from /tmp matches "/tmp/a.gif". Symbolic
        // links are not resolved: a link and its target count as two files.
        const QString open = QString::fromStdString(frame->GetDocument().GetPathName());
        if (QFileInfo(open).absoluteFilePath() == wanted)
            return frame;
    }
    return nullptr;
}

CFrameDoc* CTarvoApp::OpenDocumentFile(const QString& path) {
    if (!m_pMainFrame || path.isEmpty())
        return nullptr;
    if (CChildFrame* open = FindOpenFrame(path)) {
        m_pMainFrame->MdiArea()->setActiveSubWindow(open);
        return &open->GetDocument();
    }
    const CDocTemplate* docTemplate = TemplateForPath(m_templates, path);
    if (!docTemplate || !docTemplate->createView)
        return nullptr;
    std::unique_ptr<CFrameDoc> document = CreateDocument(docTemplate->kind, m_environment);
    if (!document) {
        ReportOpenFailure(path, docTemplate->kind);
        return nullptr;
    }
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!document->OnOpenDocument(absolute.toStdString())) {
        // The failed document is closed explicitly here, before its unique_ptr destroys it on
        // return.
        document->OnCloseDocument();
        ReportOpenFailure(path, docTemplate->kind);
        return nullptr;
    }
    // Ownership moves into the frame on the next line, so the plain pointer is kept for creating
    // the view and for the result.
    CFrameDoc* opened = document.get();
    auto* frame = new CChildFrame(std::move(document), docTemplate->nResourceId);
    frame->SetView(docTemplate->createView(
        *opened, ViewContext{m_counters, m_nAutoPlayZoom, m_nAutoPlayIndex, m_autoPlayFiles}));
    frame->onClosed = [this](CChildFrame& closed) { OnChildClosed(closed); };
    m_frames.append(frame);
    m_pMainFrame->MdiArea()->addSubWindow(frame);
    // Continuous playback puts its window at the top left itself.
    const bool autoPlayed = m_counters.m_nAutoPlayState == AUTOPLAY_OPENED;
    // The playback state is read above, before this call, so that the placement depends on the
    // state in which the opening left it.
    frame->GetView()->OnInitialUpdate();
    if (!autoPlayed)
        m_pMainFrame->PlaceNewChild(*frame);
    frame->GetView()->setFocus();
    m_pMainFrame->MdiArea()->setActiveSubWindow(frame);

    // Only a newly opened file gets this far. Activating a window that is already open leaves the
    // list as it was.
    m_recentFiles.Add(absolute);
    ShowRecentFiles();
    return opened;
}

void CTarvoApp::ReportOpenFailure(const QString& path, DocumentKind kind) {
    const OpenFailure failure = DescribeOpenFailure(path, kind);
    // Both values go into one arg call, so a path that itself contains "%2" is not substituted a
    // second time.
    m_strLastOpenFailure = QStringLiteral("tarvo: cannot open %1: %2").arg(path, failure.english);
    if (m_pMainFrame)
        m_pMainFrame->statusBar()->showMessage(
            QString::fromUtf8("%1 を開けませんでした: %2").arg(QFileInfo(path).fileName(), failure.japanese));
}

void CTarvoApp::OnChildClosed(CChildFrame& frame) {
    m_frames.removeAll(&frame);
    // A script's document leaves the pointer alone when it closes.
    if (m_counters.m_pAutoPlayDoc == &frame.GetDocument())
        m_counters.m_pAutoPlayDoc = nullptr;
    if (m_pMainFrame)
        m_pMainFrame->OnChildClosed(frame);
}

// Compares addresses without dereferencing document, so a null pointer simply finds no frame.
// AutoPlayStep relies on this once OnChildClosed has cleared m_pAutoPlayDoc.
CChildFrame* CTarvoApp::FrameOf(const CDocument* document) const {
    for (CChildFrame* frame : m_frames) {
        if (&frame->GetDocument() == document)
            return frame;
    }
    return nullptr;
}

QList<CViewSaver*> CTarvoApp::RunningSaves() const {
    QList<CViewSaver*> saves;
    for (CChildFrame* frame : m_frames) {
        if (CFrameView* view = frame->GetView(); view && view->Saver().IsSaving())
            saves.append(&view->Saver());
    }
    return saves;
}

bool CTarvoApp::AbandonSavesToQuit() {
    const QList<CViewSaver*> saves = RunningSaves();
    if (saves.isEmpty())
        return true;
    // One question, asked through the first saver's dialogs, covers all running saves.
    if (!saves.first()->Dialogs().AskAbandonSave(m_pMainFrame.get()))
        return false;
    // The saves may have ended while the question was open.
    for (CViewSaver* saver : RunningSaves())
        saver->AbandonSave();
    return true;
}

// Unlike AbandonSavesToQuit, this asks nothing.
void CTarvoApp::OnStopSignal(int signal) {
    for (CViewSaver* saver : RunningSaves())
        saver->AbandonSave();
    // SIGTERM, number 15, gives status 143. The call only tells the event loop to end; it returns
    // here first.
    QCoreApplication::exit(128 + signal);
}

void CTarvoApp::CloseAllDocuments() {
    // Closing a frame can reach OnChildClosed, which changes m_frames, so the loop walks a copy.
    const QList<CChildFrame*> frames = m_frames;
    for (CChildFrame* frame : frames)
        frame->close();
}

void CTarvoApp::SetAutoPlayDialogs(AutoPlayDialogs* dialogs) {
    m_pAutoPlayDialogs = dialogs ? dialogs : &ProgramAutoPlayDialogs();
}

void CTarvoApp::OnAutoPlay() {
    if (m_counters.m_nOpenDocs != 0) {
        if (m_prompt.MessageBox("現在開いているﾌｧｲﾙを閉じます。よろしいですか？", PromptButtons::YesNo,
                                PromptIcon::Question) != PromptAnswer::Yes)
            return;
        CloseAllDocuments();
    }
    CAutoPlayDlg dialog(m_autoPlayFiles, m_nAutoPlayZoom, *m_pAutoPlayDialogs, m_pMainFrame.get());
    // Cancelling the dialog or leaving the list empty keeps the state at AUTOPLAY_OFF, and no
    // timer is set.
    if (m_pAutoPlayDialogs->Exec(dialog) != QDialog::Accepted || m_autoPlayFiles.isEmpty())
        return;
    // Nothing opens yet: the first file opens in AutoPlayStep, after the timer's first interval.
    m_counters.m_nAutoPlayState = AUTOPLAY_OPEN_NEXT;
    m_pMainFrame->Timers().SetTimer(IDT_AUTOPLAY, m_nAutoPlayTimer);
}

void CTarvoApp::OpenAutoPlayFile() {
    // Cleared first, so that an index out of range leaves no pointer to the previous document.
    m_counters.m_pAutoPlayDoc = nullptr;
    if (m_nAutoPlayIndex >= 0 && m_nAutoPlayIndex < m_autoPlayFiles.size())
        m_counters.m_pAutoPlayDoc = OpenDocumentFile(m_autoPlayFiles[m_nAutoPlayIndex]);
    // If the state stayed at AUTOPLAY_OPEN_NEXT, the next step would open the same index again
    // instead of moving on.
    if (m_counters.m_nAutoPlayState == AUTOPLAY_OPEN_NEXT)
        m_counters.m_nAutoPlayState = AUTOPLAY_DONE;
}

void CTarvoApp::AutoPlayStep() {
    switch (m_counters.m_nAutoPlayState) {
    case AUTOPLAY_OPEN_NEXT:
        OpenAutoPlayFile();
        break;
    case AUTOPLAY_DONE:
        // The user may have closed it already.
        if (CChildFrame* frame = FrameOf(m_counters.m_pAutoPlayDoc))
            frame->close();
        // With two files, index 0 moves on to 1 and opens it within this same step. At index 1 the
        // test 1 < 1 fails, so the index returns to 0 and playback is off, ready for another run.
        if (m_nAutoPlayIndex < m_autoPlayFiles.size() - 1) {
            m_counters.m_nAutoPlayState = AUTOPLAY_OPEN_NEXT;
            ++m_nAutoPlayIndex;
            OpenAutoPlayFile();
        } else {
            m_nAutoPlayIndex = 0;
            m_counters.m_nAutoPlayState = AUTOPLAY_OFF;
        }
        break;
    default:
        break;
    }
}

void CTarvoApp::OnFileOpen() {
    QFileDialog dialog(m_pMainFrame.get());
    SizeFileDialog(dialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The program's own dialog shows the filter descriptions exactly as written.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(OpenDialogNameFilters(QString::fromUtf8(kOpenFilter)));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    (void)OpenDocumentFile(dialog.selectedFiles().constFirst());
}

void CTarvoApp::ShowRecentFiles() {
    if (m_pMainFrame)
        m_pMainFrame->ShowRecentFiles(m_recentFiles);
}

void CTarvoApp::OnHelpContents() {
    // The QPointer turns null when the window is destroyed, so a new one is made then; otherwise
    // the existing window is used again.
    if (!m_pHelpWindow)
        m_pHelpWindow = new CHelpWindow(m_pMainFrame.get());
    m_pHelpWindow->ShowContents();
}

void CTarvoApp::OnAppAbout() {
    CAboutDlg dialog(m_pMainFrame.get());
    dialog.exec();
}

void CTarvoApp::OnOptions() {
    COptionDlg dialog(m_pMainFrame.get());
    dialog.m_nValue = m_bUseCapture;
    dialog.m_nAnyPalette = m_environment.anyPalette ? 1 : 0;
    dialog.m_nFastSave = CViewSaver::FastSave() ? 1 : 0;
    // The dialog works on its own copies of the values, so cancelling changes nothing.
    if (dialog.exec() == QDialog::Accepted) {
        m_bUseCapture = dialog.m_nValue;
        m_environment.anyPalette = dialog.m_nAnyPalette != 0;
        CViewSaver::SetFastSave(dialog.m_nFastSave != 0);
    }
}

bool CTarvoApp::OnCmdMsg(int id) {
    if (id >= ID_FILE_MRU_FILE1 && id < ID_FILE_MRU_FILE1 + kRecentFileCount) {
        const int index = id - ID_FILE_MRU_FILE1;
        if (index < m_recentFiles.Files().size()) {
            // Held in its own string, because a successful open changes the list it came from.
            const QString path = m_recentFiles.Files()[index];
            // A file that no longer opens leaves the list, so that the list names only files that open.
            if (!OpenDocumentFile(path)) {
                m_recentFiles.Remove(index);
                ShowRecentFiles();
            }
        }
        // An id in the recent file range counts as handled even when no file stands at its index.
        return true;
    }
    switch (id) {
    case ID_FILE_OPEN:
        OnFileOpen();
        return true;
    case ID_AUTOPLAY:
        OnAutoPlay();
        return true;
    case ID_HELP_CONTENTS:
        OnHelpContents();
        return true;
    case ID_APP_ABOUT:
        OnAppAbout();
        return true;
    case ID_OPTIONS:
        OnOptions();
        return true;
    default:
        return false;
    }
}

bool CTarvoApp::OnUpdateCmdUI(CCmdUI& cmdUI) {
    const int id = cmdUI.m_nID;
    if (id >= ID_FILE_MRU_FILE1 && id < ID_FILE_MRU_FILE1 + kRecentFileCount) {
        // With three recent files, the ids at offsets 0 to 2 are enabled and offset 3 is disabled.
        cmdUI.Enable(id - ID_FILE_MRU_FILE1 < m_recentFiles.Files().size());
        return true;
    }
    switch (id) {
    case ID_FILE_OPEN:
    case ID_HELP_CONTENTS:
    case ID_APP_ABOUT:
    case ID_OPTIONS:
        cmdUI.Enable();
        return true;
    case ID_AUTOPLAY:
        // Playback cannot be started again while a run is in progress.
        cmdUI.Enable(m_counters.m_nAutoPlayState == AUTOPLAY_OFF);
        return true;
    default:
        return false;
    }
}
