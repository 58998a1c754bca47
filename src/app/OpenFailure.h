#pragma once

#include "documents/DocumentKind.h"

#include <QString>

// Why a file did not open as a document, as far as the file system tells: missing, a folder,
// unreadable, else content the document kind does not read.
struct OpenFailure {
    QString english;  // for standard error: "no such file", ...
    QString japanese; // for the status bar
};
OpenFailure DescribeOpenFailure(const QString& path, DocumentKind kind);
