/*
 * Runs the info command: opens the file, locks its picture and prints the document's properties as
 * key: value lines on standard output. The common lines come first, then those that exist for one
 * kind of document only. All checks that can fail come before the first line is printed, so a
 * failure leaves no partial listing.
 */
#include "cli/CliHelp.h"
#include "cli/Commands.h"
#include "cli/OpenedDocument.h"
#include "documents/GifDoc.h"
#include "documents/PinoDoc.h"
#include "documents/TarvoDoc.h"

#include <cstdio>

int RunInfo(const std::vector<std::string>& arguments) {
    if (AsksForHelp(arguments)) {
        PrintHelp(CliCommand::Info);
        return 0;
    }
    std::vector<std::string> args = arguments;
    const OpenChoices choices = TakeOpenOptions(args);
    // TakeOpenOptions works on the copy and takes the opening options out of it, so FILE alone
    // must remain.
    if (args.size() != 1) {
        PrintUsage(CliCommand::Info);
        return 2;
    }
    OpenedDocument opened(choices);
    if (!opened.Open(args[0]))
        return 1;
    CFrameDoc& doc = opened.Document();
    // A movie's picture is the frame at position 0, as the view shows it.
    if (opened.Kind() == DocumentKind::Movie && !doc.LoadFrame())
        return 1;
    LockedFrame frame(doc.m_image);
    if (!frame)
        return 1;
    // Refers into the locked picture, so frame has to stay alive while header is used.
    const BitmapInfoHeader& header = frame.Info()->bmiHeader;
    int32_t width = header.biWidth;
    int32_t height = header.biHeight;
    // A GIF frame may cover just part of the logical screen, so the size comes from the screen
    // while the depth still comes from the picture.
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
    if (opened.Kind() == DocumentKind::Script)
        std::printf("loop-frame: %d\n", static_cast<const CPinoDoc&>(doc).m_nLoopFrame);
    if (opened.Kind() == DocumentKind::Movie) {
        const auto& movie = static_cast<const CTarvoDoc&>(doc);
        std::printf("frame-time: %.6f\n", movie.m_dFrameTime);
        std::printf("duration: %.6f\n", movie.m_dDuration);
    }
    return 0;
}
