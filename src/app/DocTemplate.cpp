/*
 * Ties each document kind to its resource id, document string and view factory, and finds the
 * entry for a path. The lookup compares kinds from KindForPath; the filter texts in the strings
 * play no part in it.
 */
#include "app/DocTemplate.h"

#include "documents/BmpDoc.h"
#include "documents/GifDoc.h"
#include "documents/PinoDoc.h"
#include "documents/TarvoDoc.h"
#include "qt/CommandIds.h"
#include "views/BmpView.h"
#include "views/GifView.h"
#include "views/PinoView.h"
#include "views/TarvoView.h"

#include <QList>

QList<CDocTemplate> CreateDocTemplates() {
    // Each string starts with a newline, so part 0 is empty; for GIF, part 3 is "GIF File(*.gif)"
    // and part 4 is ".gif".
    const auto text = [](const char* s) { return QString::fromUtf8(s); };
    return {
        {IDR_MOVIE, DocumentKind::Movie,
         text("\nTarvo\nTarvo\nMovie File(*.*)\n.*\nTarvo.Document\nTarvo Document"),
         [](CFrameDoc& doc, const ViewContext& context) -> CFrameView* {
             // The cast is unchecked, here and in the other factories: doc must be of the class
             // that belongs to this entry's kind.
             return new CTarvoView(static_cast<CTarvoDoc&>(doc), context);
         }},
        {IDR_GIF, DocumentKind::Gif,
         text("\nTarvo\nTarvo\nGIF File(*.gif)\n.gif\nTarvo.Document\nTarvo Document"),
         [](CFrameDoc& doc, const ViewContext& context) -> CFrameView* {
             return new CGifView(static_cast<CGifDoc&>(doc), context);
         }},
        {IDR_BMP, DocumentKind::Bmp,
         text("\nTarvo\nTarvo\nBMP File(*.bmp)\n.bmp\nTarvo Document\nTarvo Document"),
         [](CFrameDoc& doc, const ViewContext& context) -> CFrameView* {
             return new CBmpView(static_cast<CBmpDoc&>(doc), context);
         }},
        {IDR_PINO, DocumentKind::Script,
         text("\nTarvo\nTarvo\nPINO File(*.txt)\n.txt\nTarvo Document\nTarvo Document"),
         [](CFrameDoc& doc, const ViewContext& context) -> CFrameView* {
             return new CPinoView(static_cast<CPinoDoc&>(doc), context);
         }},
    };
}

// The result points into templates, so it is valid only while that list lives unchanged; it is
// null when no entry has the kind.
const CDocTemplate* TemplateForPath(const QList<CDocTemplate>& templates, const QString& path) {
    const DocumentKind kind = KindForPath(path.toStdString());
    for (const CDocTemplate& docTemplate : templates) {
        if (docTemplate.kind == kind)
            return &docTemplate;
    }
    return nullptr;
}
