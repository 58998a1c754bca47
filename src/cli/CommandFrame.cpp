#include "cli/CliHelp.h"
#include "cli/CliSession.h"
#include "cli/Commands.h"
#include "documents/GifDoc.h"
#include "output/BmpWriter.h"

#include <cstdio>

int RunFrame(const std::vector<std::string>& arguments) {
    if (AsksForHelp(arguments)) {
        PrintHelp(CliCommand::Frame);
        return 0;
    }
    std::vector<std::string> args = arguments;
    const OpenChoices choices = TakeOpenOptions(args);
    long number = 0;
    if (args.size() != 3 || !ParseNumber(args[1], number)) {
        PrintUsage(CliCommand::Frame);
        return 2;
    }
    CliSession session(choices);
    if (!session.Open(args[0]) || !session.PositionOn(number))
        return 1;
    CFrameDoc& doc = session.Document();
    LockedFrame frame(doc.m_image);
    if (!frame || !WritePictureAsBmp(args[2], *frame.Info(), frame.Bits())) {
        std::fprintf(stderr, "tarvo-cli: %s: cannot write the file\n", args[2].c_str());
        return 1;
    }
    if (session.Kind() == DocumentKind::Gif) {
        const auto& gif = static_cast<const CGifDoc&>(doc);
        std::printf("left: %d\n", gif.m_nFrameLeft);
        std::printf("top: %d\n", gif.m_nFrameTop);
        std::printf("flags: %d\n", gif.m_nFrameGifFlags);
    }
    return 0;
}
