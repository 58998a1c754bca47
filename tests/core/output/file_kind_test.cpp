#include "documents/DocumentKind.h"
#include "output/SaveCommand.h"

#include <gtest/gtest.h>

// The kind a file opens as and the type a save target implies come from the same extension rule.
TEST(FileKind, OpenKindAndSaveTypeFollowTheSameExtension) {
    struct Case {
        const char* path;
        DocumentKind kind;
        std::optional<SaveType> type;
    } cases[] = {
        {"a.gif", DocumentKind::Gif, SaveType::Gif},
        {"/x/A.GIF", DocumentKind::Gif, SaveType::Gif},
        {"b.Bmp", DocumentKind::Bmp, SaveType::FullColorBmp},
        {"pino.TXT", DocumentKind::Script, SaveType::Script},
        {"clip.avi", DocumentKind::Movie, std::nullopt},
        {"noextension", DocumentKind::Movie, std::nullopt},
        {"folder.gif/file", DocumentKind::Movie, std::nullopt}, // the '.' belongs to a folder
        {"archive.gif.bak", DocumentKind::Movie, std::nullopt}, // the last extension counts
        {".gif", DocumentKind::Gif, SaveType::Gif},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KindForPath(c.path), c.kind) << c.path;
        EXPECT_EQ(SaveTypeForPath(c.path), c.type) << c.path;
    }
}
