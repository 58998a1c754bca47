/*
 * Parses filter text into entries, turns entries into Qt name filters, and finds an entry again
 * from the dialog's selection or a file name. QtNameFilters yields one filter for each entry in
 * the same order, which lets SelectedFilterIndex use one index for both lists.
 * OpenDialogNameFilters can insert an entry, so positions in its list may differ from those
 * ParseFileFilter gives for the same text.
 */
#include "qt/FileFilters.h"

#include <QFileInfo>

QList<FileFilterEntry> ParseFileFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QList<FileFilterEntry> entries;
    // Takes the parts in pairs and stops at an empty description: "A|*.a||" splits into "A", "*.a"
    // and two empty parts, which gives one entry.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        entries.append({parts[i], parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)});
    }
    return entries;
}

QStringList QtNameFilters(const QList<FileFilterEntry>& entries) {
    QStringList filters;
    for (const FileFilterEntry& entry : entries) {
        // "*.*" means every file, with or without an extension.
        QStringList patterns = entry.patterns;
        patterns.replaceInStrings(QStringLiteral("*.*"), QStringLiteral("*"));
        filters.append(entry.description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                       QLatin1Char(')'));
    }
    return filters;
}

QStringList OpenDialogNameFilters(const QString& filter) {
    static const QStringList kMoreMovies = {QStringLiteral("*.mp4"), QStringLiteral("*.mkv"),
                                            QStringLiteral("*.webm"), QStringLiteral("*.m4v"),
                                            QStringLiteral("*.ts")};
    QList<FileFilterEntry> entries = ParseFileFilter(filter);
    qsizetype lastMovie = -1;
    // Entry 0 is the group to be extended, so the search starts after it; if no later entry has
    // "*.avi", nothing is added.
    for (qsizetype i = 1; i < entries.size(); ++i) {
        if (entries[i].patterns.contains(QStringLiteral("*.avi")))
            lastMovie = i;
    }
    if (lastMovie > 0) {
        entries[0].patterns.append(kMoreMovies);
        entries.insert(lastMovie + 1, {QStringLiteral("MPEG-4 / Matroska / WebM / MPEG-TS"), kMoreMovies});
    }
    return QtNameFilters(entries);
}

qsizetype SelectedFilterIndex(const QList<FileFilterEntry>& entries, const QString& selected) {
    const QStringList filters = QtNameFilters(entries);
    const QString wanted = selected.simplified();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (filters[i].simplified() == wanted || entries[i].description.simplified() == wanted)
            return i;
    }
    return -1;
}

qsizetype FilterIndexForName(const QList<FileFilterEntry>& entries, const QString& fileName) {
    const QString suffix = QFileInfo(fileName).suffix();
    if (suffix.isEmpty())
        return -1;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        for (const QString& pattern : entries[i].patterns) {
            // Compares the text after "*." literally, ignoring case: "*.bmp" matches "A.BMP", but
            // "*.*" does not.
            if (pattern.startsWith(QStringLiteral("*.")) &&
                pattern.mid(2).compare(suffix, Qt::CaseInsensitive) == 0)
                return i;
        }
    }
    return -1;
}
