/*
 * Runs the frame command: opens the file, positions it on the frame asked for and writes that
 * picture as a BMP file, adding the frame's placement on standard output for a GIF.
 */
#include "cli/CliHelp.h"
#include "cli/Commands.h"
#include "cli/OpenedDocument.h"
#include "documents/GifDoc.h"
#include "output/BmpOutput.h"

#include <cstdio>

int RunFrame(const std::vector<std::string>& arguments) {
    if (AsksForHelp(arguments)) {
        PrintHelp(CliCommand::Frame);
        return 0;
    }
    std::vector<std::string> args = arguments;
    const OpenChoices choices = TakeOpenOptions(args);
    long number = 0;
    // The count is tested first, so args[1] is read only when it exists.
    if (args.size() != 3 || !ParseNumber(args[1], number)) {
        PrintUsage(CliCommand::Frame);
        return 2;
    }
    OpenedDocument opened(choices);
    if (!opened.Open(args[0]) || !opened.PositionOn(number))
        return 1;
    CFrameDoc& doc = opened.Document();
    LockedFrame frame(doc.m_image);
    // A picture that cannot be locked becomes a refusal, so both failures share the report below.
    const Status written = frame ? WritePictureAsBmp(args[2], *frame.Info(), frame.Bits())
                                 : Status(StatusCode::Refused, "the document holds no picture");
    if (!written) {
        PrintWriteFailure(args[2], written);
        return 1;
    }
    if (opened.Kind() == DocumentKind::Gif) {
        // The cast is valid only because the kind was just checked.
        const auto& gif = static_cast<const CGifDoc&>(doc);
        std::printf("left: %d\n", gif.m_nFrameLeft);
        std::printf("top: %d\n", gif.m_nFrameTop);
        std::printf("flags: %d\n", gif.m_nFrameGifFlags);
    }
    return 0;
}
