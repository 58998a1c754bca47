/*
 * Saves a view's pictures or its contour data: asks for a target, starts the write and carries a
 * long one on in slices driven by a view timer. OnSaveImages hands the request to StartSave, which
 * either finishes at once or leaves a job that StartJob puts on the timer and OnSaveTimer steps
 * until it ends or fails. The job calls back into the view to show the frames it reaches. The
 * running state is shared between the job, m_nTimerId and the view's m_bSaving, so the code that
 * ends a save resets them together. Failures are worded in ReportSaveFailed from the last output
 * error and m_target.
 */
#include "views/ViewSaver.h"

#include "dialogs/OverwriteDlg.h"
#include "dialogs/SaveSettingsDlg.h"
#include "documents/BmpDoc.h"
#include "documents/FrameDoc.h"
#include "documents/TarvoDoc.h"
#include "output/Contour.h"
#include "output/OutputRender.h"
#include "output/SaveCommand.h"
#include "output/SaveRequest.h"
#include "platform/host/Prompt.h"
#include "platform/io/InputFile.h"
#include "platform/io/OutputError.h"
#include "qt/CommandIds.h"
#include "qt/DialogLooks.h"
#include "qt/FileFilters.h"
#include "views/FrameView.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

// The one-based position of an entry is cast to SaveType in OnSaveImages, so the entries must stay
// in the order of that enum. The script list repeats these three and adds its own type at the end.
const char kSaveFilterPicture[] =
    "GIFファイル (*.gif)|*.gif|BMPファイル(ﾌﾙｶﾗｰ) (*.bmp)|*.bmp|BMPファイル(256色) (*.bmp)|*.bmp||";
const char kSaveFilterScript[] =
    "GIFファイル (*.gif)|*.gif|BMPファイル(ﾌﾙｶﾗｰ) (*.bmp)|*.bmp|BMPファイル(256色) "
    "(*.bmp)|*.bmp|ﾋﾟﾉちゃん用ﾃﾞｰﾀﾌｧｲﾙ (*.txt)|*.txt||";

const char kContourFilter[] = "輪郭データファイル (*.dat)|*.dat||";
const char kSaveFailedMessage[] = "ファイルを保存できませんでした";
const char kAbandonSaveQuestion[] =
    "画像を保存中です。中断して閉じると、書き込み中のファイルは破棄され、元のファイルはそのまま残ります。";
const char kContinueSaveButton[] = "継続";
const char kAbandonSaveButton[] = "中断して閉じる";

namespace {

constexpr int kSaveStepMs = 100;
// A fast save steps for this long, then lets the window handle its events.
constexpr int kFastSliceMs = 40;
// How often a fast save shows the frame it is at.
constexpr int kFastShowMs = 100;

// Why a write failed, in the user's words; empty when no reason was noted.
QString OutputErrorReason(OutputError error) {
    // None and Other give an empty string, which makes ReportSaveFailed fall back on the message
    // carried by the failure itself.
    switch (error) {
    case OutputError::Interrupted:
        return QString::fromUtf8("中断されました");
    case OutputError::ReadOnlyFile:
        return QString::fromUtf8("読み取り専用のファイルです");
    case OutputError::NoPermission:
        return QString::fromUtf8("書き込みの権限がありません");
    case OutputError::FolderMissing:
        return QString::fromUtf8("フォルダがありません");
    case OutputError::DiskFull:
        return QString::fromUtf8("ディスクがいっぱいです");
    case OutputError::TooLarge:
        return QString::fromUtf8("ファイル名が長すぎるか、ファイルが大きすぎます");
    case OutputError::OutOfMemory:
        return QString::fromUtf8("メモリが足りません");
    case OutputError::Busy:
        return QString::fromUtf8("別の保存がこのファイルに書き込んでいます");
    case OutputError::NotAFile:
        return QString::fromUtf8("通常のファイルではありません");
    case OutputError::ForeignLink:
        return QString::fromUtf8("共有フォルダにある他のユーザーのシンボリックリンクはたどりません");
    case OutputError::BadLockFile:
        return QString::fromUtf8("ロックファイルが通常のファイルではありません");
    case OutputError::None:
    case OutputError::Other:
        break;
    }
    return {};
}

// The dialogs shown on screen. Each getter returns false on cancel and writes its output arguments
// only on acceptance, so the caller's values survive a cancel.
class CProgramSaveDialogs : public SaveDialogs {
public:
    bool GetSaveFileName(QWidget* parent, const QString& filter, const QString& initialName, QString& path,
                         int& filterIndex) override {
        QFileDialog dialog(parent);
        SizeFileDialog(dialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The program's own dialog: the descriptions show as written and it asks nothing itself.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        // OnSaveImages asks about an existing file itself, because for some types the answer can
        // also be to append.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        const QList<FileFilterEntry> entries = ParseFileFilter(filter);
        dialog.setNameFilters(QtNameFilters(entries));
        // A name typed without an extension takes the chosen type's.
        const auto suffixOf = [&entries](qsizetype index) {
            // The leading "*." is cut off, so "*.bmp" gives "bmp". An index of -1, when no entry
            // matches, gives "gif".
            const QString pattern = index >= 0 && !entries[index].patterns.isEmpty()
                                        ? entries[index].patterns[0]
                                        : QStringLiteral("*.gif");
            return pattern.mid(2);
        };
        // filterSelected is not emitted for the entry selected at the start, so its suffix is set
        // by hand. The filter must have at least one entry.
        dialog.setDefaultSuffix(suffixOf(0));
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
        if (index < 0)
            index = FilterIndexForName(entries, path);
        // Callers count from one: the third entry, index 2, becomes 3, and an unmatched -1 is
        // raised to 0 and becomes 1.
        filterIndex = int(std::max<qsizetype>(index, 0)) + 1;
        return true;
    }

    // Unlike the picture dialog, this one leaves Qt's own overwrite question on, since
    // OnSaveContour writes without asking.
    bool GetContourFileName(QWidget* parent, const QString& initialName, QString& path) override {
        QFileDialog dialog(parent);
        SizeFileDialog(dialog);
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
        // The incoming choice is the one preselected in the dialog.
        dialog.m_nChoice = choice;
        if (dialog.exec() != QDialog::Accepted)
            return false;
        choice = dialog.m_nChoice;
        return true;
    }

    int Exec(QDialog& dialog) override { return dialog.exec(); }

    bool AskAbandonSave(QWidget* parent) override {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Tarvo"),
                        QString::fromUtf8(kAbandonSaveQuestion), QMessageBox::NoButton, parent);
        ShowCloseButtonOnly(box);
        QPushButton* keep = box.addButton(QString::fromUtf8(kContinueSaveButton), QMessageBox::RejectRole);
        QPushButton* abandon =
            box.addButton(QString::fromUtf8(kAbandonSaveButton), QMessageBox::DestructiveRole);
        box.setDefaultButton(keep);
        // Escape counts as continuing, so only a click on the abandon button returns true and
        // gives up the file being written.
        box.setEscapeButton(keep);
        box.exec();
        return box.clickedButton() == abandon;
    }
};

} // namespace

SaveDialogs& ProgramSaveDialogs() {
    // Built on first use and kept until the program ends, so savers can hold a plain pointer to
    // it.
    static CProgramSaveDialogs dialogs;
    return dialogs;
}

CViewSaver::CViewSaver(CFrameView& view) : m_view(view), m_pDialogs(&ProgramSaveDialogs()) {
    m_job.onFrameShown = [this](CFrameDoc&) {
        // A fast save shows a frame at the view's own pace; what is written does not depend on it.
        if (m_bFast && m_lastShown.isValid() && m_lastShown.elapsed() < kFastShowMs)
            return;
        // The clock restarts only when a frame is shown. With a fast save finishing a frame every
        // 30 ms, the frame at 0 ms is shown, those at 30, 60 and 90 are skipped, and the one at
        // 120 is shown.
        m_lastShown.start();
        m_view.ShowSavedFrame();
    };
}

// AbortSave reaches into the view and its timers, so these must still exist when the saver is
// destroyed.
CViewSaver::~CViewSaver() {
    AbortSave();
}

// The client area in screen coordinates, with right and bottom exclusive: a 320 x 240 client at
// (100, 50) gives 100, 50, 420, 290.
OutputRect CViewSaver::ViewOutputRect() const {
    const QSize client = m_view.ClientSize();
    const QPoint topLeft = m_view.m_pClient->mapToGlobal(QPoint(0, 0));
    return OutputRect{topLeft.x(), topLeft.y(), topLeft.x() + client.width(), topLeft.y() + client.height()};
}

void CViewSaver::OnSaveImages() {
    if (m_job.IsSaving())
        return;
    CFrameDoc& doc = m_view.GetDocument();
    const OutputRect rect = ViewOutputRect();
    // Playback is stopped before the dialogs open, and a cancel further down does not start it
    // again.
    m_view.StopForSave();

    const bool offersScript = m_view.OffersScriptExport();
    const QString documentPath = QString::fromStdString(doc.GetPathName());
    const QString filter = QString::fromUtf8(offersScript ? kSaveFilterScript : kSaveFilterPicture);
    QString path;
    int filterIndex = 0;
    if (!m_pDialogs->GetSaveFileName(m_view.window(), filter, QFileInfo(documentPath).completeBaseName(),
                                     path, filterIndex))
        return;
    const int maxType = offersScript ? int(SaveType::Script) : int(SaveType::PaletteBmp);
    // An index outside the offered types ends the save here, before the cast to SaveType.
    if (filterIndex < int(SaveType::Gif) || filterIndex > maxType)
        return;
    const auto type = SaveType(filterIndex);
    const std::string target = path.toStdString();
    m_target = path;
    Prompt& prompt = doc.UserPrompt();
    // The document's own file is refused as a target before any question about overwriting it.
    if (IsSameFile(doc.GetPathName(), target)) {
        (void)prompt.MessageBox(kSameNameMessage, PromptButtons::Ok, PromptIcon::Exclamation);
        return;
    }
    // Reset for each save, so an append chosen earlier cannot carry over to a new file or a BMP.
    m_bAppend = 0;
    if (CanOpenForReading(target)) {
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
    // repaint() draws at once instead of waiting for the event loop, which does not run again
    // before StartSave.
    m_view.window()->repaint();

    // Cleared so that a reason reported later belongs to this write and not to an earlier one.
    ClearOutputError();
    SaveStarted started = SaveStarted::Written;
    if (const Status status = StartSave(SaveRequest{doc, target, type, m_bAppend != 0, rect}, m_job, started);
        !status) {
        ReportSaveFailed(status);
        return;
    }
    // Already complete, so no job or timer is needed.
    if (started == SaveStarted::Written)
        return;
    if (type == SaveType::Script)
        m_view.ShowSavedFrame();
    StartJob(type == SaveType::Script ? IDT_EXPORT : IDT_SAVE);
}

void CViewSaver::OnSaveSettings() {
    if (m_job.IsSaving())
        return;
    m_view.StopForSave();
    if (!m_view.PrepareSaveSettings())
        return;
    (void)RunSaveSettingsDialog(
        m_view.GetDocument(), [this](QDialog& dialog) { return m_pDialogs->Exec(dialog); }, m_view.window());
}

void CViewSaver::OnSaveContour() {
    CFrameDoc& doc = m_view.GetDocument();
    {
        // The lock lasts only for this block: the contour is kept in the document, and the frame
        // is released before the file dialog waits for the user.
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
    if (!m_pDialogs->GetContourFileName(m_view.window(), QString::fromStdString(proposed), target))
        return;
    ClearOutputError();
    m_target = target;
    if (!WriteContourFile(target.toStdString(), doc.m_contour))
        ReportSaveFailed();
}

void CViewSaver::ReportSaveFailed(const Status& failure) {
    // A failure made for the user has its own message; every other one the general one, with the
    // file and why it failed.
    Prompt& prompt = m_view.GetDocument().UserPrompt();
    if (ShowUserFailure(prompt, failure).IsForUser())
        return;
    // The noted output error comes first, then the failure's own message; with neither, only the
    // file is named.
    QString reason = OutputErrorReason(LastOutputError());
    if (reason.isEmpty() && !failure.Message().empty())
        reason = QString::fromStdString(failure.Message());
    QString detail = QString::fromUtf8("ファイル: %1").arg(QDir::toNativeSeparators(m_target));
    if (!reason.isEmpty())
        detail += QString::fromUtf8("\n理由: %1").arg(reason);
    (void)prompt.DetailedMessageBox(kSaveFailedMessage, detail.toStdString(), PromptButtons::Ok,
                                    PromptIcon::Exclamation);
}

void CViewSaver::StartJob(int timerId) {
    m_nTimerId = timerId;
    // Frames copied from the screen need the window drawn between them: those go at the timer's pace.
    const CFrameDoc& doc = m_view.GetDocument();
    // The kind is tested first because the cast to CTarvoDoc is valid only for a movie.
    m_bFast = s_bFastSave &&
              !(doc.Kind() == DocumentKind::Movie && static_cast<const CTarvoDoc&>(doc).CapturesScreen());
    m_started.start();
    // An invalid clock lets the first frame of the job through the display limit.
    m_lastShown.invalidate();
    m_view.m_bSaving = 1;
    m_view.m_timers.SetTimer(timerId, m_bFast ? 0 : kSaveStepMs);
}

void CViewSaver::OnSaveTimer(int id) {
    if (id != m_nTimerId || !m_job.IsSaving())
        return;
    // The timer is off while steps run, so a tick cannot re-enter the job, and the next delay
    // counts from the end of the work.
    m_view.m_timers.KillTimer(id);
    QElapsedTimer slice;
    // At least one step runs per tick. A fast save with 15 ms steps checks the clock at 15, 30 and
    // 45 ms and so does three; a paced save does exactly one.
    slice.start();
    SaveStep step = SaveStep::Continue;
    do
        step = m_job.Step(ViewOutputRect());
    while (m_bFast && step == SaveStep::Continue && slice.elapsed() < kFastSliceMs);
    if (step == SaveStep::Continue) {
        m_view.m_timers.SetTimer(id, m_bFast ? 0 : kSaveStepMs);
        return;
    }
    // The saving state is cleared before the failure message, which waits for the user.
    m_nTimerId = 0;
    m_view.m_bSaving = 0;
    if (step == SaveStep::Failed)
        ReportSaveFailed(m_job.Failure());
}

// The job's own text plus an estimate of the seconds left, added once a frame is done, which also
// keeps the division away from zero.
QString CViewSaver::StatusText() const {
    QString text = QString::fromStdString(m_job.StatusText());
    const int64_t done = m_job.Current() - m_job.First();
    // Once a frame is done, the rest at the pace so far.
    if (!text.isEmpty() && done > 0 && m_started.isValid()) {
        const int64_t rest = m_job.Last() - m_job.Current() + 1;
        // Rounded up to whole seconds: 4 frames done in 2100 ms with 6 to go gives 3150 ms, shown
        // as 4.
        const int64_t seconds = (m_started.elapsed() * rest / done + 999) / 1000;
        text += QString::fromUtf8(" 残り約%1秒").arg(seconds);
    }
    return text;
}

// Drops the running job without asking for its result, so nothing is reported, unlike AbortSave.
void CViewSaver::AbandonSave() {
    if (m_nTimerId != 0)
        m_view.m_timers.KillTimer(m_nTimerId);
    m_nTimerId = 0;
    m_job.Abandon();
    m_view.m_bSaving = 0;
}

void CViewSaver::AbortSave(bool report) {
    if (m_nTimerId != 0)
        m_view.m_timers.KillTimer(m_nTimerId);
    m_nTimerId = 0;
    // With no save running this counts as completed and Abort is not called, so the method may be
    // called at any time.
    const bool completed = !m_job.IsSaving() || m_job.Abort();
    m_view.m_bSaving = 0;
    if (!completed && report)
        ReportSaveFailed(m_job.Failure());
}
