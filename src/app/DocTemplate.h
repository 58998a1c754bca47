#pragma once

#include "documents/DocumentKind.h"

#include <QString>

#include <functional>

class CFrameDoc;
class CFrameView;
struct ViewContext;

// One document kind of the program: its resource id (menu and icon), its document string, and how
// its document and view are made.
struct CDocTemplate {
    using ViewFactory = std::function<CFrameView*(CFrameDoc&, const ViewContext&)>;

    int nResourceId;
    DocumentKind kind;
    QString strDocString;
    ViewFactory createView; // empty while the kind has no view in this build

    // The document string's part n: window title, document name, new-file name, filter name,
    // filter extension, file type id, file type name.
    QString DocStringPart(int n) const { return strDocString.section(QLatin1Char('\n'), n, n); }
};

// The four templates in the order the program registers them: movie, GIF, BMP, Pino script.
QList<CDocTemplate> CreateDocTemplates();
// The template whose kind opens path.
const CDocTemplate* TemplateForPath(const QList<CDocTemplate>& templates, const QString& path);
