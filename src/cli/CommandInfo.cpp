#include "cli/CliSession.h"
#include "cli/Commands.h"

#include <cstdio>

int RunInfo(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: tarvo-cli info FILE\n");
        return 2;
    }
    CliSession session(true);
    if (!session.Open(args[0]))
        return 1;
    CFrameDoc& doc = session.Document();
    LockedFrame frame(doc.m_image);
    if (!frame)
        return 1;
    const BitmapInfoHeader& header = frame.Info()->bmiHeader;
    std::printf("kind: %s\n", KindName(session.Kind()));
    std::printf("frames: %d\n", doc.m_nFrameCount);
    std::printf("width: %d\n", header.biWidth);
    std::printf("height: %d\n", header.biHeight);
    std::printf("depth: %d\n", header.biBitCount);
    std::printf("interval: %d\n", doc.m_nPlayInterval);
    std::printf("save-interval: %d\n", doc.m_save.nInterval);
    std::printf("transparent: %d\n", doc.m_save.nTransparent);
    std::printf("background: %d\n", doc.m_save.nBackground);
    std::printf("gif-flags: %d\n", doc.m_save.nGifFlags);
    return 0;
}
