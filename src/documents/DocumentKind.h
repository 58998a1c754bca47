#pragma once

#include "documents/FrameDoc.h"

#include <memory>
#include <string>

// The document kind a path opens as, by its extension (case-insensitive).
DocumentKind KindForPath(const std::string& path);
const char* KindName(DocumentKind kind);
// A new, unopened document of the kind.
std::unique_ptr<CFrameDoc> CreateDocument(DocumentKind kind, DocumentEnvironment& environment);
