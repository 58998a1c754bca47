#pragma once

#include "cli/CliPrompt.h"
#include "cli/CliStreams.h"
#include "documents/AppCounters.h"
#include "documents/DocumentKind.h"

#include <memory>
#include <string>

// The options of every command that opens a file.
struct OpenChoices {
    bool answerYes = true;
    bool anyPalette = false;
};

// The document a command opens, closed (and its counters settled) when this object goes.
class OpenedDocument {
public:
    explicit OpenedDocument(const OpenChoices& choices)
        : m_prompt(choices.answerYes, !choices.anyPalette), m_environment{m_counters, m_prompt,
                                                                          choices.anyPalette} {}
    ~OpenedDocument();
    OpenedDocument(const OpenedDocument&) = delete;
    OpenedDocument& operator=(const OpenedDocument&) = delete;

    // Opens the file as the program does ("-": standard input); prints why on failure.
    [[nodiscard]] bool Open(const std::string& file);
    // Positions the document on a 1-based frame in one step; prints why on failure.
    [[nodiscard]] bool PositionOn(long frame);

    CFrameDoc& Document() { return *m_document; }
    DocumentKind Kind() const { return m_kind; }
    // The file as messages name it.
    const std::string& Name() const { return m_name; }

private:
    CliPrompt m_prompt;
    AppCounters m_counters;
    DocumentEnvironment m_environment;
    DocumentKind m_kind = DocumentKind::Movie;
    std::unique_ptr<CFrameDoc> m_document;
    std::string m_name;
    StandardInputCopy m_standardInput;
};

// Parses a whole decimal number; false for anything else.
[[nodiscard]] bool ParseNumber(const std::string& text, long& value);
