#pragma once

#include <QByteArray>
#include <QStringList>

// The program's persistent settings in QSettings("Zirovazu", "Tarvo"): section Option with SaveFlag,
// AutoPlayTimer, AnyPalette and FastSave, and the recent-file list in section "Recent File List" (File1 to
// File4).
class CAppSettings {
public:
    struct Options {
        int nSaveFlag = 0;
        int nAutoPlayTimer = 1000;
        int nAnyPalette = 0;
        int nFastSave = 0;
    };

    static Options ReadOptions();
    static void WriteOptions(const Options& options);
    // The main window's position, size and maximised state (QWidget::saveGeometry); empty if none.
    static QByteArray ReadWindowPlacement();
    static void WriteWindowPlacement(const QByteArray& placement);
    static QStringList ReadRecentFiles();
    static void WriteRecentFiles(const QStringList& files);
};

// A path longer than maxLength as the File menu shows it: its first folder, "...", then as many of
// its last parts as fit, the file name always ("/home/.../photos/cat.gif").
QString AbbreviatedPath(const QString& path, qsizetype maxLength);
constexpr qsizetype kRecentMenuLength = 48;

// The recent-file list: the newest first, at most four, a path listed once (compared as the file
// system does, case-sensitive here).
class CRecentFileList {
public:
    explicit CRecentFileList(QStringList files = {});

    void Add(const QString& path);
    void Remove(int index);
    const QStringList& Files() const { return m_files; }
    // The menu text of entry index: "&1 path" and so on, a long path abbreviated.
    QString MenuText(int index) const;

private:
    QStringList m_files;
};
