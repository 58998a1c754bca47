/*
 * Runs the contour command: opens the file, moves to the chosen frame, traces and simplifies its
 * outline in the document's m_contour, and writes that to the output file. Usage errors return 2
 * before anything is opened, and later failures return 1.
 */
#include "cli/CliHelp.h"
#include "cli/Commands.h"
#include "cli/OpenedDocument.h"
#include "output/Contour.h"

#include <cstdio>

int RunContour(const std::vector<std::string>& arguments) {
    if (AsksForHelp(arguments)) {
        PrintHelp(CliCommand::Contour);
        return 0;
    }
    std::vector<std::string> args = arguments;
    const OpenChoices choices = TakeOpenOptions(args);
    long current = 1;
    std::vector<std::string> files;
    bool usage = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--current") {
            // The length test comes first, so args[i + 1] is read only when it exists. Once set,
            // usage stays set.
            usage = usage || i + 1 >= args.size() || !ParseNumber(args[i + 1], current);
            ++i;
        } else {
            files.push_back(args[i]);
        }
    }
    if (usage || files.size() != 2) {
        PrintUsage(CliCommand::Contour);
        return 2;
    }
    OpenedDocument opened(choices);
    if (!opened.Open(files[0]))
        return 1;
    if (opened.Kind() == DocumentKind::Movie) {
        std::fprintf(stderr, "tarvo-cli: %s: movies have no contour data\n", files[0].c_str());
        return 1;
    }
    if (!opened.PositionOn(current))
        return 1;
    CFrameDoc& doc = opened.Document();
    // Keeps the picture locked until the function returns, since tracing reads its header and bits
    // directly.
    LockedFrame frame(doc.m_image);
    if (!frame)
        return 1;
    ContourFailure failure = ContourFailure::None;
    // Simplifying runs only on a successful trace, and both steps report through the same failure
    // variable.
    if (!TraceContour(*frame.Info(), frame.Bits(), doc.m_contour, failure) ||
        !SimplifyContour(doc.m_contour, failure)) {
        std::fprintf(stderr, "tarvo-cli: %s: no contour written: %s\n", files[0].c_str(),
                     ContourFailureText(failure));
        return 1;
    }
    if (const Status written = WriteContourFile(files[1], doc.m_contour); !written) {
        PrintWriteFailure(files[1], written);
        return 1;
    }
    return 0;
}
