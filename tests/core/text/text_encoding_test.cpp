/*
 * Pins down the conversion between CP932 and UTF-8 and the handling of file paths. Each text pair
 * is converted one way and back again, and must return byte for byte. The refused inputs share one
 * output string, which shows that a failed conversion leaves it untouched. The path tests cut
 * names into parts that join up to the original, then look files up in a temporary folder under
 * names whose case may differ.
 */
#include "platform/text/PathNames.h"
#include "platform/text/TextEncoding.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

struct Cp932Case {
    const char* name;
    std::string cp932;
    std::string utf8;
};

TEST(TextEncoding, Cp932AndUtf8ConvertBothWays) {
    const Cp932Case cases[] = {
        {"ascii", "walk001.BMP", "walk001.BMP"},
        // 0x5C as the second byte of a double-byte character is not a backslash.
        {"trail byte 0x5C", "\x95\x5C\x8E\xA6", "表示"},
        {"half-width katakana", "\xCB\xDF\xC9", "ﾋﾟﾉ"},
        {"backslash", "a\\b", "a\\b"},
        {"message text", "\x83\x52\x83\x7D\x83\x93\x83\x68", "コマンド"},
    };
    for (const Cp932Case& c : cases) {
        std::string utf8;
        ASSERT_TRUE(Cp932ToUtf8(c.cp932, utf8)) << c.name;
        EXPECT_EQ(utf8, c.utf8) << c.name;
        std::string back;
        ASSERT_TRUE(Utf8ToCp932(utf8, back)) << c.name;
        EXPECT_EQ(back, c.cp932) << c.name;
    }
}

TEST(TextEncoding, WhatDoesNotConvertIsRefusedAndOutputIsKept) {
    std::string out = "kept";
    EXPECT_FALSE(Cp932ToUtf8("ab\x81", out));               // a lead byte cut off at the end
    EXPECT_FALSE(Cp932ToUtf8("\x81\x20", out));             // a lead byte without a valid trail byte
    EXPECT_FALSE(Utf8ToCp932("walk\xF0\x9F\x98\x80", out)); // an emoji has no CP932 code
    EXPECT_FALSE(Utf8ToCp932("\xC3", out));                 // not UTF-8
    EXPECT_EQ(out, "kept");
    // The lossy form puts a ? in place of a byte that does not convert and carries on with the
    // next one: below, 0xA0 becomes ?, x is kept, and 95 5C is still read as a pair.
    EXPECT_EQ(Cp932ToUtf8Lossy("ab\x81"), "ab?");
    EXPECT_EQ(Cp932ToUtf8Lossy("\xA0x\x95\x5C"), "?x表");
}

TEST(PathNames, SplitPathCutsDriveFolderNameAndExtension) {
    struct Case {
        std::string path, drive, dir, fname, ext;
    };
    // Separators stay with their part: the colon in the drive, the closing slash in the folder,
    // the dot in the extension. Only the last dot of the name cuts, so c.d.txt gives c.d and .txt,
    // and the dot in folder a.b is left alone.
    const Case cases[] = {
        {"/tmp/data/clip.txt", "", "/tmp/data/", "clip", ".txt"},
        {"C:\\data\\voice.wav", "C:", "\\data\\", "voice", ".wav"},
        {"a.b\\c.d.txt", "", "a.b\\", "c.d", ".txt"},
        {"noext", "", "", "noext", ""},
        {"dir/", "", "dir/", "", ""},
    };
    for (const Case& c : cases) {
        const PathParts p = SplitPath(c.path);
        EXPECT_EQ(p.drive, c.drive) << c.path;
        EXPECT_EQ(p.dir, c.dir) << c.path;
        EXPECT_EQ(p.fname, c.fname) << c.path;
        EXPECT_EQ(p.ext, c.ext) << c.path;
        EXPECT_EQ(p.drive + p.dir + p.fname + p.ext, c.path);
    }
    EXPECT_EQ(WithForwardSlashes("sub\\dir\\a.bmp"), "sub/dir/a.bmp");
}

TEST(PathNames, MissingNameIsMatchedIgnoringCaseFolderByFolder) {
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "Pics" / "Walk");
    WriteFileBytes(dir.File("Pics/Walk/Frame1.BMP"), {1});
    // These two names differ only in case, so the test needs a case-sensitive file system;
    // elsewhere the second write would replace the first file.
    WriteFileBytes(dir.File("exact.bmp"), {2});
    WriteFileBytes(dir.File("EXACT.BMP"), {3});
    const std::string base = dir.Path().string() + "/";
    std::string found;

    ASSERT_TRUE(FindFileIgnoringCase(base + "pics/walk/frame1.bmp", found));
    EXPECT_EQ(found, base + "Pics/Walk/Frame1.BMP");
    ASSERT_TRUE(FindFileIgnoringCase(base + "EXACT.BMP", found)); // the exact name wins
    EXPECT_EQ(found, base + "EXACT.BMP");
    ASSERT_TRUE(FindFileIgnoringCase(base + "Exact.Bmp", found)); // else the first in name order
    // Capitals come before small letters in byte order, which puts EXACT.BMP ahead of exact.bmp.
    EXPECT_EQ(found, base + "EXACT.BMP");

    EXPECT_FALSE(FindFileIgnoringCase(base + "pics/walk/frame2.bmp", found));
    EXPECT_FALSE(FindFileIgnoringCase(base + "pics/walk", found)); // a folder is not a file
    EXPECT_FALSE(FindFileIgnoringCase(base + "nofolder/frame1.bmp", found));
    EXPECT_FALSE(FindFileIgnoringCase("", found));
}

} // namespace
