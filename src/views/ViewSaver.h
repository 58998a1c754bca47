#pragma once

#include "output/OutputKind.h"
#include "output/SaveJob.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdint>

class CFrameView;
class QDialog;
class QWidget;

// The modal dialogs of saving. The program shows its own dialogs; tests answer in their place.
class SaveDialogs {
public:
    virtual ~SaveDialogs() = default;
    // The save-file dialog with the filter ("description|patterns|...||") and the initial name. False
    // when cancelled; else the chosen path and the chosen filter, 1 for the first.
    [[nodiscard]] virtual bool GetSaveFileName(QWidget* parent, const QString& filter,
                                               const QString& initialName, QString& path,
                                               int& filterIndex) = 0;
    // The save-file dialog of the contour data file, which confirms replacing a file itself. False when
    // cancelled.
    [[nodiscard]] virtual bool GetContourFileName(QWidget* parent, const QString& initialName,
                                                  QString& path) = 0;
    // The overwrite dialog, opened on choice (0 overwrite, 1 append). False on Cancel.
    [[nodiscard]] virtual bool AskOverwrite(QWidget* parent, int32_t& choice) = 0;
    // Runs a dialog set up by the caller; its result.
    virtual int Exec(QDialog& dialog) = 0;
    // Asked when a window closes or the program quits during a save: true to abandon the save (中断して
    // 閉じる), false to go on saving (継続).
    [[nodiscard]] virtual bool AskAbandonSave(QWidget* parent) = 0;
};

// The program's own dialogs.
SaveDialogs& ProgramSaveDialogs();

// The file types of the save dialog.
extern const char kSaveFilterPicture[]; // GIF and the two BMP types
extern const char kSaveFilterScript[];  // those and the script export
extern const char kContourFilter[];
// Shown when a file could not be written whole; the target keeps what it held before.
extern const char kSaveFailedMessage[];
// The question before a save is abandoned, and its two answers.
extern const char kAbandonSaveQuestion[];
extern const char kContinueSaveButton[];
extern const char kAbandonSaveButton[];

// A view's share in saving: the save command, the job stepped on its timer, IDT_SAVE (GIF) or IDT_EXPORT
// (script export), the abort, and the progress text.
class CViewSaver {
public:
    explicit CViewSaver(CFrameView& view);
    ~CViewSaver();
    CViewSaver(const CViewSaver&) = delete;
    CViewSaver& operator=(const CViewSaver&) = delete;

    void SetDialogs(SaveDialogs* dialogs) { m_pDialogs = dialogs ? dialogs : &ProgramSaveDialogs(); }
    SaveDialogs& Dialogs() const { return *m_pDialogs; }

    // The save command.
    void OnSaveImages();
    // The save-settings command: the document's dialog.
    void OnSaveSettings();
    // The contour data of the current picture: traced, simplified, then written to the chosen file;
    // a picture without an outline ends it silently.
    void OnSaveContour();
    // One step of the running job, on its timer.
    void OnSaveTimer(int id);
    // Ends the running job, completing its file with the frames written so far.
    // report: a file that could not be completed is reported (the abort command; not when closing).
    void AbortSave(bool report = false);
    // Ends the running job, dropping what it wrote: every old file stays as it was.
    void AbandonSave();

    bool IsSaving() const { return m_job.IsSaving(); }
    // The progress text with the time the rest of the save should take.
    QString StatusText() const;

    // A save at full speed: the job steps back to back for a slice of each timer tick and the view
    // shows a frame now and then, rather than one frame each 100 ms. Off by default; a movie whose
    // frames are copied from the screen saves at the timer's pace still.
    static void SetFastSave(bool fast) { s_bFastSave = fast; }
    static bool FastSave() { return s_bFastSave; }
    const SaveJob& Job() const { return m_job; }

    // The view's client rectangle in screen coordinates, right and bottom included.
    OutputRect ViewOutputRect() const;

    int32_t m_bAppend = 0;
    QString m_strSaveDir;

private:
    void StartJob(int timerId);
    void ReportSaveFailed(const Status& failure = Status(StatusCode::WriteFailed, {}));

    CFrameView& m_view;
    SaveDialogs* m_pDialogs;
    SaveJob m_job;
    int m_nTimerId = 0;   // the running job's timer
    QString m_target;     // the file being written, for the failure's message
    bool m_bFast = false; // the running job's speed, fixed when it starts
    QElapsedTimer m_started;
    QElapsedTimer m_lastShown;

    static inline bool s_bFastSave = false;
};
