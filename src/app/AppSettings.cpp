/*
 * Keeps the options, the window placement and the recent files in one QSettings store that every
 * read and write opens anew, so no settings object outlives a call. CRecentFileList works in
 * memory only: its Files() have to be passed to WriteRecentFiles to last. It also turns its paths
 * into numbered menu texts, shortened by AbbreviatedPath.
 */
#include "app/AppSettings.h"

#include "qt/CommandIds.h"

#include <QDir>
#include <QSettings>

namespace {

// QSettings can be neither copied nor moved; the returned temporary is built directly in the
// caller's variable.
QSettings OpenSettings() {
    return QSettings(QStringLiteral("Zirovazu"), QStringLiteral("Tarvo"));
}

const QString kOptionSection = QStringLiteral("Option");
const QString kRecentSection = QStringLiteral("Recent File List");
const QString kPlacementKey = QStringLiteral("Window/Placement");

} // namespace

CAppSettings::Options CAppSettings::ReadOptions() {
    QSettings settings = OpenSettings();
    settings.beginGroup(kOptionSection);
    Options options;
    // The fallbacks repeat the defaults of Options in the header; change both together.
    options.nSaveFlag = settings.value(QStringLiteral("SaveFlag"), 0).toInt();
    options.nAutoPlayTimer = settings.value(QStringLiteral("AutoPlayTimer"), 1000).toInt();
    options.nAnyPalette = settings.value(QStringLiteral("AnyPalette"), 0).toInt();
    options.nFastSave = settings.value(QStringLiteral("FastSave"), 0).toInt();
    return options;
}

void CAppSettings::WriteOptions(const Options& options) {
    QSettings settings = OpenSettings();
    settings.beginGroup(kOptionSection);
    settings.setValue(QStringLiteral("SaveFlag"), options.nSaveFlag);
    settings.setValue(QStringLiteral("AutoPlayTimer"), options.nAutoPlayTimer);
    settings.setValue(QStringLiteral("AnyPalette"), options.nAnyPalette);
    settings.setValue(QStringLiteral("FastSave"), options.nFastSave);
}

QByteArray CAppSettings::ReadWindowPlacement() {
    return OpenSettings().value(kPlacementKey).toByteArray();
}

void CAppSettings::WriteWindowPlacement(const QByteArray& placement) {
    OpenSettings().setValue(kPlacementKey, placement);
}

QStringList CAppSettings::ReadRecentFiles() {
    QSettings settings = OpenSettings();
    settings.beginGroup(kRecentSection);
    QStringList files;
    for (int i = 1; i <= kRecentFileCount; ++i) {
        const QString file = settings.value(QStringLiteral("File%1").arg(i)).toString();
        if (!file.isEmpty())
            files.append(file);
    }
    return files;
}

void CAppSettings::WriteRecentFiles(const QStringList& files) {
    QSettings settings = OpenSettings();
    // Without this a shorter list would leave old entries behind. It comes before beginGroup,
    // because inside the group the name would be taken relative to it.
    settings.remove(kRecentSection);
    settings.beginGroup(kRecentSection);
    for (int i = 0; i < files.size() && i < kRecentFileCount; ++i)
        settings.setValue(QStringLiteral("File%1").arg(i + 1), files[i]);
}

CRecentFileList::CRecentFileList(QStringList files) : m_files(std::move(files)) {
    // Duplicates go before the cut, so that they take no place from other files; the first, newest
    // occurrence stays.
    m_files.removeDuplicates();
    while (m_files.size() > kRecentFileCount)
        m_files.removeLast();
}

void CRecentFileList::Add(const QString& path) {
    m_files.removeAll(path);
    m_files.prepend(path);
    while (m_files.size() > kRecentFileCount)
        m_files.removeLast();
}

void CRecentFileList::Remove(int index) {
    if (index >= 0 && index < m_files.size())
        m_files.removeAt(index);
}

QString AbbreviatedPath(const QString& path, qsizetype maxLength) {
    if (path.size() <= maxLength)
        return path;
    const QChar separator = QDir::separator();
    const QStringList parts = path.split(separator);
    // With fewer than four parts no folder lies between the first one and the file name, so the
    // path stays too long.
    if (parts.size() < 4)
        return path;
    const QString head = parts[0] + separator + parts[1] + separator + QStringLiteral("...");
    QString tail = parts.last();
    // "/home/user/pictures/photos/cat.gif" with maxLength 30: the head has 9 characters,
    // "photos/cat.gif" makes 24 in all, "pictures" would make 33, so "/home/.../photos/cat.gif"
    // results.
    for (qsizetype i = parts.size() - 2; i >= 2; --i) {
        const QString longer = parts[i] + separator + tail;
        if (head.size() + 1 + longer.size() > maxLength)
            break;
        tail = longer;
    }
    return head + separator + tail;
}

QString CRecentFileList::MenuText(int index) const {
    if (index < 0 || index >= m_files.size())
        return {};
    QString shown = AbbreviatedPath(QDir::toNativeSeparators(m_files[index]), kRecentMenuLength);
    // An ampersand of the name is no mnemonic.
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // The path is put in last, so a "%1" in a file name is not taken for a placeholder.
    return QStringLiteral("&%1 %2").arg(index + 1).arg(shown);
}
