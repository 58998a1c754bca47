#pragma once

#include <QDialog>
#include <QStringList>

#include <cstdint>

class CAutoPlayDlg;
class QComboBox;
class QListWidget;

// The modal dialogs of continuous playback. The program shows its own dialogs; tests answer in
// their place.
class AutoPlayDialogs {
public:
    virtual ~AutoPlayDialogs() = default;
    // The open dialog with several files selectable and the filter ("description|patterns|...||").
    // False when cancelled; else the chosen full paths.
    [[nodiscard]] virtual bool GetOpenFileNames(QWidget* parent, const QString& filter,
                                                QStringList& paths) = 0;
    // Runs the continuous-playback dialog; its result.
    virtual int Exec(CAutoPlayDlg& dialog) = 0;
};

// The program's own dialogs.
AutoPlayDialogs& ProgramAutoPlayDialogs();

// The file types of the add-files dialog.
extern const char kAutoPlayFilter[];

// The continuous-playback dialog: the files to play, kept sorted, and the zoom choice. OK writes both
// back to the application's list and zoom; Cancel leaves them.
class CAutoPlayDlg : public QDialog {
    Q_OBJECT

public:
    CAutoPlayDlg(QStringList& files, int32_t& zoom, AutoPlayDialogs& dialogs, QWidget* parent = nullptr);

    QListWidget* ListBox() const { return m_pList; }
    QComboBox* ZoomBox() const { return m_pZoom; }
    // The list's entries in their order.
    QStringList Entries() const;

    // Inserts text at its place in case-insensitive order, after entries that compare equal.
    void AddString(const QString& text);
    // The index of the first entry that begins with prefix, letter case ignored; -1 for none.
    int FindString(const QString& prefix) const;

    void OnAddFiles();
    void OnClearFiles();
    void accept() override;

private:
    QStringList& m_files;
    int32_t& m_nZoom;
    AutoPlayDialogs& m_dialogs;
    QListWidget* m_pList = nullptr; // control 1029
    QComboBox* m_pZoom = nullptr;   // control 1030
};
