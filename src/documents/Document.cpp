/*
 * Opens the file only to prove that it can be opened, and stores the path only after that, so a
 * failed open leaves the previous path name.
 */
#include "documents/Document.h"

#include "platform/io/InputFile.h"

Status CDocument::OnOpenDocument(const std::string& path) {
    InputFile file;
    if (Status status = file.Open(path); !status)
        return status;
    m_strPathName = path;
    return Status::Ok();
}
