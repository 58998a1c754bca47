#pragma once

#include "app/AppSettings.h"
#include "app/DocTemplate.h"
#include "dialogs/HelpWindow.h"
#include "documents/AppCounters.h"
#include "qt/CmdUI.h"
#include "qt/FileFilters.h"
#include "qt/QtScreenCapture.h"
#include "qt/QtSoundPlayer.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <memory>

class AutoPlayDialogs;
class CChildFrame;
class CDocument;
class CFrameDoc;
class CMainFrame;
class CViewSaver;
class Prompt;
class QtPrompt;

// The filter of the open dialog, in the form that FileFilters.h reads.
extern const char kOpenFilter[];

// What the command line asks for.
struct CommandLineInfo {
    QString strFileName;
    bool bRunEmbedded = false;
    bool bRunAutomated = false;
};
CommandLineInfo ParseCommandLine(const QStringList& arguments);

// The application object: document templates, settings, the main window, and the commands that
// belong to no document.
class CTarvoApp : public CCmdTarget {
public:
    // prompt answers the documents' messages; the program's message boxes when none is given.
    explicit CTarvoApp(Prompt* prompt = nullptr);
    ~CTarvoApp() override;
    CTarvoApp(const CTarvoApp&) = delete;
    CTarvoApp& operator=(const CTarvoApp&) = delete;

    // Start-up; arguments as QCoreApplication::arguments() gives them. False: the program ends.
    [[nodiscard]] bool InitInstance(const QStringList& arguments);
    // Before the program quits: true when no save runs or the user chose to abandon them (then
    // abandoned), false to go on.
    [[nodiscard]] bool AbandonSavesToQuit();
    // SIGINT, SIGTERM or SIGHUP: every running save is abandoned and the program ends with status
    // 128 + signal.
    void OnStopSignal(int signal);
    // Writes the settings back.
    void ExitInstance();

    // Opens path into the document kind of its extension, or activates its window when it is open
    // already. nullptr when it does not open.
    CFrameDoc* OpenDocumentFile(const QString& path);
    // The open dialog, then the chosen file.
    void OnFileOpen();
    // One step of continuous playback, on the main frame's timer.
    void AutoPlayStep();
    // The dialogs of continuous playback; the program's own when none is given.
    void SetAutoPlayDialogs(AutoPlayDialogs* dialogs);

    CMainFrame* MainFrame() const { return m_pMainFrame.get(); }
    const QList<CDocTemplate>& Templates() const { return m_templates; }
    QList<CChildFrame*> ChildFrames() const { return m_frames; }
    const CRecentFileList& RecentFiles() const { return m_recentFiles; }
    CHelpWindow* HelpWindow() const { return m_pHelpWindow; }

    bool OnCmdMsg(int id) override;
    bool OnUpdateCmdUI(CCmdUI& cmdUI) override;

    int32_t m_bUseCapture = 0;
    int32_t m_nAutoPlayTimer = 1000;
    int32_t m_nAutoPlayIndex = 0;
    int32_t m_nAutoPlayZoom = 2;
    QStringList m_autoPlayFiles;
    AppCounters m_counters;

private:
    CChildFrame* FindOpenFrame(const QString& path) const;
    // Says why path did not open: in the status bar, and kept for standard error.
    void ReportOpenFailure(const QString& path, DocumentKind kind);
    void OnChildClosed(CChildFrame& frame);
    CChildFrame* FrameOf(const CDocument* document) const;
    // Closes every child window as its close button does, without questions.
    void CloseAllDocuments();
    QList<CViewSaver*> RunningSaves() const;
    void OnAutoPlay();
    // Opens the file at m_nAutoPlayIndex; a file that does not report its opening is done at once.
    void OpenAutoPlayFile();
    void OnHelpContents();
    void OnAppAbout();
    void OnOptions();
    void ShowRecentFiles();

    // The movies' screen copies, under the capture option m_bUseCapture.
    CQtScreenCapture m_screenCapture{m_bUseCapture};
    // The sounds of the scripts' "PLAY" commands.
    QtSoundPlayer m_soundPlayer;
    std::unique_ptr<QtPrompt> m_pOwnPrompt;
    Prompt& m_prompt;
    AutoPlayDialogs* m_pAutoPlayDialogs;
    DocumentEnvironment m_environment;
    QList<CDocTemplate> m_templates;
    std::unique_ptr<CMainFrame> m_pMainFrame;
    QList<CChildFrame*> m_frames;
    CRecentFileList m_recentFiles;
    QPointer<CHelpWindow> m_pHelpWindow;
    QString m_strLastOpenFailure; // "tarvo: cannot open PATH: why"
};
