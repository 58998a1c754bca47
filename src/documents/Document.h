#pragma once

#include "documents/AppCounters.h"
#include "platform/io/Status.h"

#include <string>

// A document opened from a file by path and closed by the program that opened it.
class CDocument {
public:
    explicit CDocument(DocumentEnvironment& environment) : m_environment(environment) {}
    virtual ~CDocument() = default;
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;

    // Checks that the file can be opened and takes its path name.
    virtual Status OnOpenDocument(const std::string& path);
    virtual void OnCloseDocument() {}

    const std::string& GetPathName() const { return m_strPathName; }
    void SetPathName(const std::string& path) { m_strPathName = path; }
    bool IsModified() const { return false; }
    // Where the document's messages go; the views' save commands ask there too.
    Prompt& UserPrompt() { return m_environment.prompt; }
    bool AnyPalette() const { return m_environment.anyPalette; }

protected:
    AppCounters& Counters() { return m_environment.counters; }

    DocumentEnvironment& m_environment;
    std::string m_strPathName;
};
