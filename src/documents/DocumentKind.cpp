/*
 * Maps a path to a document kind, a kind to its short name, and a kind to a new document bound to
 * the caller's environment. The extension alone decides the kind; the file's content is not looked
 * at here.
 */
#include "documents/DocumentKind.h"

#include "documents/BmpDoc.h"
#include "documents/GifDoc.h"
#include "documents/PinoDoc.h"
#include "documents/TarvoDoc.h"
#include "platform/text/PathNames.h"

DocumentKind KindForPath(const std::string& path) {
    const std::string ext = LowerCaseExtension(path);
    if (ext == ".gif")
        return DocumentKind::Gif;
    if (ext == ".bmp")
        return DocumentKind::Bmp;
    if (ext == ".txt")
        return DocumentKind::Script;
    // Every path not matched above is taken as a movie, so this function has no failure result.
    return DocumentKind::Movie;
}

const char* KindName(DocumentKind kind) {
    switch (kind) {
    case DocumentKind::Gif:
        return "gif";
    case DocumentKind::Bmp:
        return "bmp";
    case DocumentKind::Script:
        return "script";
    default:
        return "movie";
    }
}

std::unique_ptr<CFrameDoc> CreateDocument(DocumentKind kind, DocumentEnvironment& environment) {
    switch (kind) {
    case DocumentKind::Gif:
        return std::make_unique<CGifDoc>(environment);
    case DocumentKind::Bmp:
        return std::make_unique<CBmpDoc>(environment);
    case DocumentKind::Script:
        return std::make_unique<CPinoDoc>(environment);
    case DocumentKind::Movie:
        return std::make_unique<CTarvoDoc>(environment);
    // Reached only by a value outside the four enumerators, which is why callers must test for
    // nullptr.
    default:
        return nullptr;
    }
}
