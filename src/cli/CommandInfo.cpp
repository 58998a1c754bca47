/*
 * Prints a document's properties as "name: value" lines for each file given. PrintInfo opens one
 * document, makes sure it has a picture and only then prints, so a document that fails leaves no
 * partial list. RunInfo checks the operands and calls it through RunForEachFile, adding a heading
 * and a blank line round each document when there are several.
 */
#include "cli/CliArguments.h"
#include "cli/CliBatch.h"
#include "cli/CliHelp.h"
#include "cli/CliMessages.h"
#include "cli/CliWriteFailure.h"
#include "cli/Commands.h"
#include "cli/OpenedDocument.h"
#include "documents/GifDoc.h"
#include "documents/PinoDoc.h"
#include "documents/TarvoDoc.h"

#include <cstdio>

namespace {

// Prints the document's lines; false when it does not open (the reason printed).
bool PrintInfo(const std::string& file, const OpenChoices& choices) {
    OpenedDocument opened(choices);
    if (!opened.Open(file))
        return false;
    CFrameDoc& doc = opened.Document();
    // A movie's picture is the frame at position 0, as the view shows it.
    if (opened.Kind() == DocumentKind::Movie) {
        // This load comes before the lock below, which needs a picture to hold.
        if (const Status loaded = doc.LoadFrame(); !loaded) {
            std::fprintf(stderr, "tarvo-cli: %s: frame 1 cannot be loaded: %s\n", opened.Name().c_str(),
                         loaded.Message().c_str());
            return false;
        }
    }
    LockedFrame frame(doc.m_image);
    if (!frame) {
        std::fprintf(stderr, "tarvo-cli: %s: the document holds no picture\n", opened.Name().c_str());
        return false;
    }
    const BitmapInfoHeader& header = frame.Info()->bmiHeader;
    int32_t width = header.biWidth;
    int32_t height = header.biHeight;
    // A GIF's size is that of its screen, since a single frame may cover only a part of it; the
    // depth below still comes from the frame's own header.
    if (opened.Kind() == DocumentKind::Gif) {
        const auto& gif = static_cast<const CGifDoc&>(doc);
        width = gif.m_nScreenWidth;
        height = gif.m_nScreenHeight;
    }
    std::printf("kind: %s\n", KindName(opened.Kind()));
    std::printf("frames: %d\n", doc.m_nFrameCount);
    std::printf("width: %d\n", width);
    std::printf("height: %d\n", height);
    std::printf("depth: %d\n", header.biBitCount);
    std::printf("interval: %d\n", doc.m_nPlayInterval);
    std::printf("save-interval: %d\n", doc.m_save.nInterval);
    std::printf("transparent: %d\n", doc.m_save.nTransparent);
    std::printf("background: %d\n", doc.m_save.nBackground);
    std::printf("gif-flags: %d\n", doc.m_save.nGifFlags);
    // The casts to a document class are valid only for the matching kind, so each is made behind a
    // test of Kind().
    if (opened.Kind() == DocumentKind::Script)
        std::printf("loop-frame: %d\n", static_cast<const CPinoDoc&>(doc).m_nLoopFrame);
    if (opened.Kind() == DocumentKind::Movie) {
        const auto& movie = static_cast<const CTarvoDoc&>(doc);
        std::printf("frame-time: %.6f\n", movie.m_dFrameTime);
        std::printf("duration: %.6f\n", movie.m_dDuration);
    }
    return true;
}

} // namespace

int RunInfo(const std::vector<std::string>& words) {
    CliArguments args;
    if (int status = 0; !SplitArguments(words, CliCommand::Info, {}, args, status))
        return status;
    if (args.operands.empty()) {
        PrintUsageError(CliCommand::Info, "give FILE");
        return 2;
    }
    if (!ReadsStandardInputOnce(args.operands, CliCommand::Info))
        return 2;
    const bool several = args.operands.size() > 1;
    // Over several files an interrupt stops between them, the progress line erased.
    if (several)
        CatchStopSignals();
    return RunForEachFile(args.operands, !args.quiet, [&](const std::string& file) {
        // Each document's lines are told apart by the file they start with.
        if (several)
            std::printf("file: %s\n", ShownName(file).c_str());
        // The result is kept rather than returned at once, so that the blank line ends a failed
        // file's block too.
        const bool printed = PrintInfo(file, args.open);
        if (several)
            std::printf("\n");
        // Standard output is buffered when it is not a terminal; flushing after each file keeps
        // its lines ahead of messages about later files when both streams go to one place.
        std::fflush(stdout);
        return printed ? 0 : 1;
    });
}
