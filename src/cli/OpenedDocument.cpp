/*
 * Opens one file as a document, moves it to a frame and closes it again, printing the reason for a
 * failure to stderr. Open has to succeed before PositionOn or Document is used, because m_document
 * is null before that and again after a failed open. Standard input is first copied to a file, and
 * that path is then opened like any other.
 */
#include "cli/OpenedDocument.h"

#include "cli/CliMessages.h"
#include "cli/CliWriteFailure.h"
#include "documents/PinoDoc.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

OpenedDocument::~OpenedDocument() {
    // A failed Open has already closed and released the document, so the check prevents a second
    // close.
    if (m_document)
        m_document->OnCloseDocument();
}

bool OpenedDocument::Open(const std::string& file) {
    m_name = IsStandardStream(file) ? "standard input" : ShownName(file);
    m_prompt.SetFileName(m_name);
    std::string path = file;
    if (IsStandardStream(file)) {
        if (const Status copied = m_standardInput.Make(); !copied) {
            std::fprintf(stderr, "tarvo-cli: standard input: %s\n", copied.Message().c_str());
            return false;
        }
        path = m_standardInput.Path();
    }
    m_kind = KindForPath(path);
    m_document = CreateDocument(m_kind, m_environment);
    // A script makes its folder the current one; the command's other paths stay the user's.
    std::error_code ec;
    // If the current folder cannot be read, ec is set and the restoring step is skipped. Restoring
    // comes before the result is checked, so a failed open puts the folder back as well.
    const std::filesystem::path workingDirectory = std::filesystem::current_path(ec);
    ClearNotedFailures();
    const Status opened = m_document->OnOpenDocument(path);
    if (!ec)
        std::filesystem::current_path(workingDirectory, ec);
    if (!opened) {
        m_document->OnCloseDocument();
        m_document.reset();
        // A reason noted deeper down says more than a reading failure it caused.
        const OutputError why = NotedOutputError();
        // The status message is the starting point. A noted failure replaces it only when the
        // status code does not already say the same.
        std::string reason = opened.Message();
        if (why == OutputError::TooLarge && opened.Code() != StatusCode::TooLarge)
            reason = "its pictures are too large";
        else if (why == OutputError::OutOfMemory && opened.Code() != StatusCode::NoMemory)
            reason = "out of memory";
        std::fprintf(stderr, "tarvo-cli: %s: cannot open the file as a %s document: %s\n", m_name.c_str(),
                     KindName(m_kind), ShownName(reason).c_str());
        return false;
    }
    m_document->SetPathName(path);
    // What went wrong on the way to a document that opened is no reason for a later failure.
    ClearNotedFailures();
    return true;
}

bool OpenedDocument::PositionOn(long frame) {
    CFrameDoc& doc = *m_document;
    // Frames count from 1 here and from 0 in the document: with 5 frames, 1 to 5 pass and become 0
    // to 4.
    if (frame < 1 || frame > doc.m_nFrameCount) {
        std::fprintf(stderr, "tarvo-cli: %s: frame %ld does not exist (the file has %d frame%s)\n",
                     m_name.c_str(), frame, doc.m_nFrameCount, doc.m_nFrameCount == 1 ? "" : "s");
        return false;
    }
    // A movie holds no picture until it is positioned.
    if (frame - 1 == doc.m_nCurFrame && m_kind != DocumentKind::Movie)
        return true;
    if (m_kind == DocumentKind::Script) {
        static_cast<CPinoDoc&>(doc).PositionFrame(int32_t(frame - 1));
        return true;
    }
    // LoadFrame takes no frame number, so the index must be set before the call. On failure the
    // old index goes back.
    const int32_t previous = doc.m_nCurFrame;
    doc.m_nCurFrame = int32_t(frame - 1);
    if (const Status loaded = doc.LoadFrame(); !loaded) {
        doc.m_nCurFrame = previous;
        std::fprintf(stderr, "tarvo-cli: %s: frame %ld cannot be loaded: %s\n", m_name.c_str(), frame,
                     FailureReason(loaded).c_str());
        return false;
    }
    return true;
}

bool ParseNumber(const std::string& text, long& value) {
    if (text.empty())
        return false;
    // strtol leaves errno alone on success, so an old error would otherwise look like an overflow.
    // "12a" is refused because end stops at the 'a'.
    errno = 0;
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0';
}
