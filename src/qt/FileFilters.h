#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The filters of the file dialogs, written as pairs of a description and its patterns separated by
// "|", ending in "||", and their forms for QFileDialog.

// One entry of such a filter: the description as shown and its patterns.
struct FileFilterEntry {
    QString description;
    QStringList patterns;
};
QList<FileFilterEntry> ParseFileFilter(const QString& filter);
// The entries as QFileDialog name filters: the description, then its patterns in parentheses, which
// the dialog hides (QFileDialog::HideNameFilterDetails) so that the description shows as written.
QStringList QtNameFilters(const QList<FileFilterEntry>& entries);
// The name filters of an open dialog: the filter's entries, with the movie types that the filter's
// text does not name (mp4, mkv, webm, m4v, ts) added to its first group and as a group of their own
// after the last movie entry.
QStringList OpenDialogNameFilters(const QString& filter);
// The 0-based entry that QFileDialog::selectedNameFilter() names, whichever form the dialog returns
// it in (the whole name filter, or its description alone when the details are hidden); -1 if none.
qsizetype SelectedFilterIndex(const QList<FileFilterEntry>& entries, const QString& selected);
// The 0-based entry whose patterns match the file name's extension (the first of several); -1 if none.
qsizetype FilterIndexForName(const QList<FileFilterEntry>& entries, const QString& fileName);
