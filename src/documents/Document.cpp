#include "documents/Document.h"

#include "platform/io/InputFile.h"

bool CDocument::OnOpenDocument(const std::string& path) {
    if (!CanOpenForReading(path))
        return false;
    m_strPathName = path;
    return true;
}
