/*
 * Opens a command's file as a document, moves it to a requested frame and prints on stderr what
 * went wrong. Open has to succeed before PositionOn or Document is used, since both dereference
 * m_document, which is null until then and again after a failed open. TakeOpenOptions runs ahead
 * of all this: its result is what the constructor needs.
 */
#include "cli/OpenedDocument.h"

#include "cli/CliProgress.h"
#include "documents/PinoDoc.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

OpenedDocument::~OpenedDocument() {
    if (m_document)
        m_document->OnCloseDocument();
}

bool OpenedDocument::Open(const std::string& path) {
    m_kind = KindForPath(path);
    m_document = CreateDocument(m_kind, m_environment);
    if (!m_document) {
        std::fprintf(stderr, "tarvo-cli: %s: %s files cannot be opened by this version\n", path.c_str(),
                     KindName(m_kind));
        return false;
    }
    // A script makes its folder the current one; the command's other paths stay the user's.
    std::error_code ec;
    const std::filesystem::path workingDirectory = std::filesystem::current_path(ec);
    const Status opened = m_document->OnOpenDocument(path);
    // Restored before the result is looked at, so a failed open puts the folder back too.
    if (!ec)
        std::filesystem::current_path(workingDirectory, ec);
    if (!opened) {
        // Closed and dropped here, so the destructor finds null and does not close the document a
        // second time.
        m_document->OnCloseDocument();
        m_document.reset();
        std::fprintf(stderr, "tarvo-cli: %s: cannot open the file as a %s document: %s\n", path.c_str(),
                     KindName(m_kind), opened.Message().c_str());
        return false;
    }
    m_document->SetPathName(path);
    return true;
}

bool OpenedDocument::PositionOn(long frame) {
    CFrameDoc& doc = *m_document;
    // Checked while still a long, so the narrowing to int32_t below cannot change the value.
    if (frame < 1 || frame > doc.m_nFrameCount) {
        std::fprintf(stderr, "tarvo-cli: frame %ld does not exist (the file has %d frame%s)\n", frame,
                     doc.m_nFrameCount, doc.m_nFrameCount == 1 ? "" : "s");
        return false;
    }
    // A movie holds no picture until it is positioned.
    if (frame - 1 == doc.m_nCurFrame && m_kind != DocumentKind::Movie)
        return true;
    if (m_kind == DocumentKind::Script) {
        // The cast is unchecked: it relies on CreateDocument making a CPinoDoc for the Script
        // kind.
        static_cast<CPinoDoc&>(doc).PositionFrame(int32_t(frame - 1));
        return true;
    }
    // LoadFrame takes no argument, so the index is set first; a failed load puts the old one back.
    const int32_t previous = doc.m_nCurFrame;
    doc.m_nCurFrame = int32_t(frame - 1);
    if (const Status loaded = doc.LoadFrame(); !loaded) {
        doc.m_nCurFrame = previous;
        std::fprintf(stderr, "tarvo-cli: frame %ld cannot be loaded: %s\n", frame, loaded.Message().c_str());
        return false;
    }
    return true;
}

void PrintWriteFailure(const std::string& path, const Status& status) {
    CliProgress::ClearShown();
    if (status.IsForUser())
        std::fprintf(stderr, "tarvo-cli: %s: %s\n", path.c_str(), status.Message().c_str());
    else
        std::fprintf(stderr, "tarvo-cli: %s: cannot write the file: %s\n", path.c_str(),
                     status.Message().c_str());
}

OpenChoices TakeOpenOptions(std::vector<std::string>& args) {
    OpenChoices choices;
    std::vector<std::string> rest;
    for (const std::string& arg : args) {
        if (arg == "--yes")
            choices.answerYes = true;
        else if (arg == "--no")
            choices.answerYes = false;
        else if (arg == "--any-palette")
            choices.anyPalette = true;
        else
            rest.push_back(arg);
    }
    // The remaining arguments keep their order, wherever the options stood between them.
    args = std::move(rest);
    return choices;
}

bool ParseNumber(const std::string& text, long& value) {
    if (text.empty())
        return false;
    // strtol reports overflow through errno but does not clear it, so an old error would spoil a
    // good number. For "12x" end stops at the x and the text is refused, though value already
    // holds 12.
    errno = 0;
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0';
}
