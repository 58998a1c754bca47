/*
 * Writes the contour of one frame's picture to a .dat file: the arguments are checked, the
 * document is opened and put on the frame, and the contour is traced, simplified and handed to
 * WriteOutput. A usage error found here gives status 2, a document without a usable picture or
 * contour gives 1. Nothing is written until the contour is complete.
 */
#include "cli/CliArguments.h"
#include "cli/CliHelp.h"
#include "cli/CliMessages.h"
#include "cli/CliOutput.h"
#include "cli/CliWriteFailure.h"
#include "cli/Commands.h"
#include "cli/OpenedDocument.h"
#include "output/Contour.h"

#include <cstdio>

namespace {

const CliOption kContourOptions[] = {{"--current", true}};

} // namespace

int RunContour(const std::vector<std::string>& words) {
    CliArguments args;
    if (int status = 0; !SplitArguments(words, CliCommand::Contour, kContourOptions, args, status))
        return status;
    long current = 1;
    for (const auto& [name, value] : args.options) {
        if (!ParseNumber(value, current)) { // --current, the only one
            PrintUsageError(CliCommand::Contour, "--current takes a frame number");
            return 2;
        }
    }
    const std::vector<std::string>& files = args.operands;
    if (files.size() != 2) {
        PrintUsageError(CliCommand::Contour, "give FILE and OUT.dat");
        return 2;
    }
    OpenedDocument opened(args.open);
    if (!opened.Open(files[0]))
        return FailureStatus();
    // Refused before PositionOn, so no movie frame is looked up in vain.
    if (opened.Kind() == DocumentKind::Movie) {
        std::fprintf(stderr, "tarvo-cli: %s: movies have no contour data\n", opened.Name().c_str());
        return 1;
    }
    // The frame is chosen before the image is locked, because the trace reads the document's
    // current picture.
    if (!opened.PositionOn(current))
        return FailureStatus();
    CFrameDoc& doc = opened.Document();
    LockedFrame frame(doc.m_image);
    if (!frame) {
        std::fprintf(stderr, "tarvo-cli: %s: the document holds no picture\n", opened.Name().c_str());
        return 1;
    }
    ContourFailure failure = ContourFailure::None;
    // Both steps work on doc.m_contour in place. A failed trace skips the simplifying, so failure
    // keeps the reason of the step that stopped.
    if (!TraceContour(*frame.Info(), frame.Bits(), doc.m_contour, failure) ||
        !SimplifyContour(doc.m_contour, failure)) {
        std::fprintf(stderr, "tarvo-cli: %s: no contour written: %s\n", opened.Name().c_str(),
                     ContourFailureText(failure));
        return 1;
    }
    return WriteOutput(files[1], ".dat",
                       [&](const std::string& path) { return WriteContourFile(path, doc.m_contour); });
}
