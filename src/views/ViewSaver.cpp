/*
 * Carries out the save commands of a view. OnSaveImages asks for a name and type, checks the
 * target and passes a request to StartSave, which either writes the file at once or leaves a job
 * in m_job. StartJob then sets a timer, and OnSaveTimer makes one step per tick until the job
 * finishes, fails or is ended by AbortSave. Contour data is traced and written in a single call
 * without a job. The dialogs are reached through m_pDialogs, so another implementation can answer
 * for them.
 */
#include "views/ViewSaver.h"

#include "dialogs/OverwriteDlg.h"
#include "dialogs/SaveSettingsDlg.h"
#include "documents/BmpDoc.h"
#include "documents/FrameDoc.h"
#include "output/Contour.h"
#include "output/OutputRender.h"
#include "output/SaveCommand.h"
#include "output/SaveRequest.h"
#include "platform/host/Prompt.h"
#include "platform/io/InputFile.h"
#include "qt/CommandIds.h"
#include "qt/FileFilters.h"
#include "views/FrameView.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>

// The order of the entries matters: OnSaveImages casts the 1-based index of the chosen one
// straight to SaveType. The script list keeps the same first three entries and adds its own as the
// fourth.
const char kSaveFilterPicture[] =
    "GIFファイル (*.gif)|*.gif|BMPファイル(ﾌﾙｶﾗｰ) (*.bmp)|*.bmp|BMPファイル(256色) (*.bmp)|*.bmp||";
const char kSaveFilterScript[] =
    "GIFファイル (*.gif)|*.gif|BMPファイル(ﾌﾙｶﾗｰ) (*.bmp)|*.bmp|BMPファイル(256色) "
    "(*.bmp)|*.bmp|ﾋﾟﾉちゃん用ﾃﾞｰﾀﾌｧｲﾙ (*.txt)|*.txt||";

const char kContourFilter[] = "輪郭データファイル (*.dat)|*.dat||";
const char kSaveFailedMessage[] = "ファイルを保存できませんでした";

namespace {

constexpr int kSaveStepMs = 100;

class CProgramSaveDialogs : public SaveDialogs {
public:
    bool GetSaveFileName(QWidget* parent, const QString& filter, const QString& initialName, QString& path,
                         int& filterIndex) override {
        QFileDialog dialog(parent);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The program's own dialog: the descriptions show as written and it asks nothing itself.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        const QList<FileFilterEntry> entries = ParseFileFilter(filter);
        dialog.setNameFilters(QtNameFilters(entries));
        // A name typed without an extension takes the chosen type's.
        const auto suffixOf = [&entries](qsizetype index) {
            // A negative index or an entry without patterns falls back to the GIF pattern.
            const QString pattern = index >= 0 && !entries[index].patterns.isEmpty()
                                        ? entries[index].patterns[0]
                                        : QStringLiteral("*.gif");
            // Removes the leading asterisk and dot, so *.bmp gives bmp.
            return pattern.mid(2);
        };
        dialog.setDefaultSuffix(suffixOf(0));
        // The handler keeps references to the local dialog and entries; both outlive it, because
        // the connection ends with the dialog.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&dialog, &entries, suffixOf](const QString& selected) {
                             dialog.setDefaultSuffix(suffixOf(SelectedFilterIndex(entries, selected)));
                         });
        dialog.selectFile(initialName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        path = dialog.selectedFiles().constFirst();
        // The type chosen in the list; else the one the name's extension implies; else the first.
        qsizetype index = SelectedFilterIndex(entries, dialog.selectedNameFilter());
        // Both BMP types use *.bmp, so a name alone cannot tell them apart; the extension is
        // consulted only when the list gives no match.
        if (index < 0)
            index = FilterIndexForName(entries, path);
        // Callers count from 1: index 2 becomes 3, and -1, for no match, is raised to 0 and
        // becomes 1.
        filterIndex = int(std::max<qsizetype>(index, 0)) + 1;
        return true;
    }

    bool GetContourFileName(QWidget* parent, const QString& initialName, QString& path) override {
        QFileDialog dialog(parent);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        dialog.setNameFilters(QtNameFilters(ParseFileFilter(QString::fromUtf8(kContourFilter))));
        dialog.setDefaultSuffix(QStringLiteral("dat"));
        dialog.selectFile(initialName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        path = dialog.selectedFiles().constFirst();
        return true;
    }

    bool AskOverwrite(QWidget* parent, int32_t& choice) override {
        COverwriteDlg dialog(parent);
        dialog.m_nChoice = choice;
        if (dialog.exec() != QDialog::Accepted)
            return false;
        choice = dialog.m_nChoice;
        return true;
    }

    int Exec(QDialog& dialog) override { return dialog.exec(); }
};

} // namespace

SaveDialogs& ProgramSaveDialogs() {
    static CProgramSaveDialogs dialogs;
    return dialogs;
}

CViewSaver::CViewSaver(CFrameView& view) : m_view(view), m_pDialogs(&ProgramSaveDialogs()) {
    // The callback captures this and is stored in the member m_job, so a copied saver would call
    // back into the original; copying is deleted in the class.
    m_job.onFrameShown = [this](CFrameDoc&) { m_view.ShowSavedFrame(); };
}

CViewSaver::~CViewSaver() {
    // This still uses the view's timers and its m_bSaving, so the saver must be destroyed before
    // they are.
    AbortSave();
}

OutputRect CViewSaver::ViewOutputRect() const {
    const QSize client = m_view.ClientSize();
    const QPoint topLeft = m_view.m_pClient->mapToGlobal(QPoint(0, 0));
    // A client area of 320 by 240 at screen position (100, 50) gives the corners (100, 50) and
    // (420, 290).
    return OutputRect{topLeft.x(), topLeft.y(), topLeft.x() + client.width(), topLeft.y() + client.height()};
}

void CViewSaver::OnSaveImages() {
    if (m_job.IsSaving())
        return;
    CFrameDoc& doc = m_view.GetDocument();
    const OutputRect rect = ViewOutputRect();
    m_view.StopForSave();

    const bool offersScript = m_view.OffersScriptExport();
    const QString documentPath = QString::fromStdString(doc.GetPathName());
    const QString filter = QString::fromUtf8(offersScript ? kSaveFilterScript : kSaveFilterPicture);
    QString path;
    int filterIndex = 0;
    if (!m_pDialogs->GetSaveFileName(m_view.window(), filter, QFileInfo(documentPath).completeBaseName(),
                                     path, filterIndex))
        return;
    // The script type is accepted only from a view that offers it; an index outside the offered
    // list ends the command.
    const int maxType = offersScript ? int(SaveType::Script) : int(SaveType::PaletteBmp);
    if (filterIndex < int(SaveType::Gif) || filterIndex > maxType)
        return;
    const auto type = SaveType(filterIndex);
    const std::string target = path.toStdString();
    Prompt& prompt = doc.UserPrompt();
    // Tested before the overwrite question, so the user is not asked about replacing a file that
    // is refused anyway.
    if (IsSameFile(doc.GetPathName(), target)) {
        (void)prompt.MessageBox(kSameNameMessage, PromptButtons::Ok, PromptIcon::Exclamation);
        return;
    }
    // Reset for each save, so an append chosen earlier does not carry over to a new target.
    m_bAppend = 0;
    if (CanOpenForReading(target)) {
        // GIF and script files can be continued, so their dialog offers append as well; for the
        // BMP types the question is only whether to replace the file.
        if (type == SaveType::Gif || type == SaveType::Script) {
            int32_t choice = 0;
            if (!m_pDialogs->AskOverwrite(m_view.window(), choice))
                return;
            m_bAppend = choice;
        } else if (prompt.MessageBox(kOverwriteQuestion, PromptButtons::YesNo, PromptIcon::Question) !=
                   PromptAnswer::Yes) {
            return;
        }
    }
    if (offersScript)
        m_strSaveDir = QFileInfo(path).absolutePath() + QLatin1Char('/');
    // Repaints at once rather than through the event loop, because StartSave may keep this thread
    // busy before the area under the closed dialog is redrawn.
    m_view.window()->repaint();

    SaveStarted started = SaveStarted::Written;
    if (const Status status = StartSave(SaveRequest{doc, target, type, m_bAppend != 0, rect}, m_job, started);
        !status) {
        ReportSaveFailed(status);
        return;
    }
    // A file already written needs no timer; only a started job goes on to StartJob.
    if (started == SaveStarted::Written)
        return;
    if (type == SaveType::Script)
        m_view.ShowSavedFrame();
    StartJob(type == SaveType::Script ? IDT_EXPORT : IDT_SAVE);
}

void CViewSaver::OnSaveSettings() {
    if (m_job.IsSaving())
        return;
    // Playback stops before the frame is prepared, so the position does not move on while the
    // dialog is open.
    m_view.StopForSave();
    if (!m_view.PrepareSaveSettings())
        return;
    (void)RunSaveSettingsDialog(
        m_view.GetDocument(), [this](QDialog& dialog) { return m_pDialogs->Exec(dialog); }, m_view.window());
}

void CViewSaver::OnSaveContour() {
    CFrameDoc& doc = m_view.GetDocument();
    {
        // The lock covers only tracing and simplifying and ends before the file dialog opens, so
        // the picture is not held while the user chooses a name.
        LockedFrame frame(doc.m_image);
        if (!frame)
            return;
        ContourFailure failure = ContourFailure::None;
        if (!TraceContour(*frame.Info(), frame.Bits(), doc.m_contour, failure) ||
            !SimplifyContour(doc.m_contour, failure))
            return;
    }
    const std::string& path = doc.GetPathName();
    const bool bmpDocument = doc.Kind() == DocumentKind::Bmp;
    const std::string proposed = ProposeContourFileName(
        bmpDocument, path, QFileInfo(QString::fromStdString(path)).completeBaseName().toStdString());
    QString target;
    // Cancelling skips only the file: the traced points stay in the document, where the view can
    // still draw them.
    if (!m_pDialogs->GetContourFileName(m_view.window(), QString::fromStdString(proposed), target))
        return;
    if (!WriteContourFile(target.toStdString(), doc.m_contour))
        ReportSaveFailed();
}

void CViewSaver::ReportSaveFailed(const Status& failure) {
    // A failure made for the user has its own message; every other one the general one.
    Prompt& prompt = m_view.GetDocument().UserPrompt();
    if (!ShowUserFailure(prompt, failure).IsForUser())
        (void)prompt.MessageBox(kSaveFailedMessage, PromptButtons::Ok, PromptIcon::Exclamation);
}

void CViewSaver::StartJob(int timerId) {
    m_nTimerId = timerId;
    m_view.m_bSaving = 1;
    m_view.m_timers.SetTimer(timerId, kSaveStepMs);
}

void CViewSaver::OnSaveTimer(int id) {
    // Ignores ticks of other timers and a late tick that arrives after the job has ended.
    if (id != m_nTimerId || !m_job.IsSaving())
        return;
    // The timer is off during the step and set again only if the job continues, so a step longer
    // than the interval is not followed by queued ticks.
    m_view.m_timers.KillTimer(id);
    // The rectangle is computed anew for each step, since the window may have moved or changed
    // size since the last one.
    const SaveStep step = m_job.Step(ViewOutputRect());
    if (step == SaveStep::Continue) {
        m_view.m_timers.SetTimer(id, kSaveStepMs);
        return;
    }
    // The saving state is cleared before a failure is reported, because the message box is modal
    // and the view should no longer count as saving while it is open.
    m_nTimerId = 0;
    m_view.m_bSaving = 0;
    if (step == SaveStep::Failed)
        ReportSaveFailed();
}

void CViewSaver::AbortSave(bool report) {
    if (m_nTimerId != 0)
        m_view.m_timers.KillTimer(m_nTimerId);
    m_nTimerId = 0;
    // With no job running this counts as completed, so an abort without a job reports nothing;
    // Abort is called only for a running one.
    const bool completed = !m_job.IsSaving() || m_job.Abort();
    m_view.m_bSaving = 0;
    if (!completed && report)
        ReportSaveFailed();
}
