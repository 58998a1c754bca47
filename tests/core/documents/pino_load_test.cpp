/*
 * Checks what CPinoDoc makes of a script: the command table, the messages for bad text, the file
 * names it resolves and the pictures it shows. Most tests write a script through Fixture and call
 * OnOpenDocument, which parses it, scans it and shows frame 0; the layout test calls
 * LoadScriptText with a folder and looks at the table alone. Messages land in the recorded prompt,
 * so a failed open is judged by its return value and by what was said. Where OnCloseDocument is
 * called, m_nOpenDocs must be back at 0 afterwards, even if the open failed.
 */
#include "documents/PinoDoc.h"

#include "pino_test_files.h"

#include <gtest/gtest.h>

#include <filesystem>

using pino_test::PictureBits;
using pino_test::ShownIndex;
using pino_test::WriteFlatBmp;
using pino_test::WriteIndexedBmp;
using testing_support::RecordingPrompt;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

// The members exist before the constructor body writes into dir, and counters and prompt before
// env is built from them. Destruction runs backwards, so cwd goes last, after dir.
struct Fixture {
    pino_test::CurrentDirectoryGuard cwd;
    TempDir dir;
    AppCounters counters;
    RecordingPrompt prompt;
    DocumentEnvironment env{counters, prompt};

    // The two pictures differ in their palette index, which is how ShownIndex tells which one is
    // displayed.
    Fixture() {
        WriteFlatBmp(dir.File("a.bmp"), 1);
        WriteFlatBmp(dir.File("b.bmp"), 2);
    }
    // The trailing slash lets the tests form an expected argument by appending the file name.
    std::string Folder() const { return dir.Path().string() + "/"; }
    std::string Script(const std::string& text, const std::string& name = "s.txt") {
        const std::string path = dir.File(name);
        // The bytes are written unconverted, so a script text can carry CP932 characters as
        // escapes.
        WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
        return path;
    }
};

TEST(PinoLoad, ScriptOpensOnItsFirstPictureWithItsFolderAsCurrentDirectory) {
    Fixture fx;
    const std::string path = fx.Script("10 START a.bmp 100\r\n20 SHOW b.bmp 200\r\n30 PLAY voice.wav\r\n"
                                       "40 MOVE -3\r\n50 GOTO 20\r\n60 END\r\n",
                                       "walk.txt");
    // Starting from the root makes the check below meaningful: the script's folder becomes current
    // only if opening sets it.
    std::filesystem::current_path("/");
    CPinoDoc doc(fx.env);
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_TRUE(fx.prompt.messages.empty());
    EXPECT_EQ(fx.counters.m_nOpenDocs, 1);
    EXPECT_EQ(std::filesystem::current_path(), fx.dir.Path());
    EXPECT_EQ(doc.m_strTitle, "walk");
    EXPECT_EQ(doc.m_nCommandCount, 6);

    struct Entry {
        const char* command;
        std::string argument;
        int32_t line, duration, move;
    };
    // START, SHOW and PLAY arguments gain the folder, while MOVE and GOTO keep their text. The
    // MOVE number is stored in m_nMoveValue as well. Commands that carry no time get a duration of
    // 10.
    const Entry expected[] = {
        {"START", fx.Folder() + "a.bmp", 10, 100, 0},
        {"SHOW", fx.Folder() + "b.bmp", 20, 200, 0},
        {"PLAY", fx.Folder() + "voice.wav", 30, 10, 0},
        {"MOVE", "-3", 40, 10, -3},
        {"GOTO", "20", 50, 10, 0},
        {"END", "", 60, 10, 0},
    };
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(doc.m_strCommand[i], expected[i].command) << i;
        EXPECT_EQ(doc.m_strArgument[i], expected[i].argument) << i;
        EXPECT_EQ(doc.m_nLine[i], expected[i].line) << i;
        EXPECT_EQ(doc.m_nDuration[i], expected[i].duration) << i;
        EXPECT_EQ(doc.m_nMoveValue[i], expected[i].move) << i;
    }
    EXPECT_EQ(doc.m_nDuration[6], 1000); // unused entries keep their defaults
    EXPECT_EQ(doc.m_nFrameCount, 4);
    EXPECT_EQ(doc.m_nLoopFrame, 1);
    EXPECT_EQ(doc.m_nCurCommand, 0);
    // Opening has already executed frame 0, so the follower is known.
    EXPECT_EQ(doc.m_nNextCommand, 1);
    EXPECT_EQ(ShownIndex(doc.m_image), 1);
    EXPECT_EQ(doc.m_outputPalette[7], pino_test::EntryOf(7));
    doc.OnCloseDocument();
    EXPECT_EQ(fx.counters.m_nOpenDocs, 0);
}

TEST(PinoLoad, LayoutOfTheTextDoesNotMatterButRemSkipsItsWholeLine) {
    Fixture fx;
    CPinoDoc oneLine(fx.env);
    ASSERT_TRUE(oneLine.LoadScriptText("10 START a.bmp 100 20 SHOW b.bmp 200 30 GOTO 20", fx.Folder()));
    CPinoDoc spread(fx.env);
    // The REM text holds numbers and keywords that would turn into extra commands if it were read.
    ASSERT_TRUE(spread.LoadScriptText("  10\n\n START\t a.bmp\r\n100\n"
                                      "15 REM 99 SHOW x.bmp 5 GOTO 10 END\n"
                                      "20 SHOW\nb.bmp 200\n\n\n30 GOTO 20\n",
                                      fx.Folder()));
    ASSERT_EQ(spread.m_nCommandCount, 4);
    EXPECT_EQ(spread.m_strCommand[1], "REM");
    EXPECT_EQ(spread.m_strArgument[1], "");
    // REM takes table entry 1, so the entries to compare with the one-line script are 0, 2 and 3.
    const int map[] = {0, 2, 3};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(spread.m_strCommand[map[i]], oneLine.m_strCommand[i]);
        EXPECT_EQ(spread.m_strArgument[map[i]], oneLine.m_strArgument[i]);
        EXPECT_EQ(spread.m_nLine[map[i]], oneLine.m_nLine[i]);
        EXPECT_EQ(spread.m_nDuration[map[i]], oneLine.m_nDuration[i]);
    }
    // A comment longer than 255 bytes is skipped to its line end as well.
    CPinoDoc longRem(fx.env);
    // If the skipping stopped inside the comment, its rest would be parsed as commands and BAD
    // would raise the error. A count of 2 means REM and END alone were stored.
    ASSERT_TRUE(longRem.LoadScriptText("10 REM " + std::string(400, 'x') + " 99 BAD\n20 END\n", fx.Folder()));
    EXPECT_EQ(longRem.m_nCommandCount, 2);
    EXPECT_TRUE(fx.prompt.messages.empty());
}

TEST(PinoLoad, BadScriptsFailWithTheCommandErrorNamingTheirLine) {
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    };
    // The message gives the last line number that was read, then the keyword being handled or the
    // word found where a line number belongs.
    const std::string error = "コマンドエラー Line = ";
    // 4294967306 is 2^32 + 10 and would become 10 if cut to 32 bits, so it has to be refused as a
    // number; the 10 in its message is the line read before it. "1s" is refused whole and not
    // taken as 1. The CP932 keyword appears in the message converted to the encoding of this
    // source.
    const Case cases[] = {
        {"lower case", "10 START a.bmp 100\n20 show b.bmp 100\n", error + "20 Command = show"},
        {"mixed case", "10 START a.bmp 100\n20 Show b.bmp 100\n", error + "20 Command = Show"},
        {"time not a number", "10 START a.bmp 100\n20 SHOW b.bmp 1s\n30 END\n", error + "20 Command = SHOW"},
        // The missing time would take the next command's line number; the next keyword then stands
        // where a line number belongs.
        {"missing time", "10 START a.bmp\n20 END\n", error + "10 Command = END"},
        {"missing argument at the end", "10 START a.bmp 100\n20 GOTO\n", error + "20 Command = GOTO"},
        {"line number without keyword", "10 START a.bmp 100\n20\n", error + "20 Command = "},
        {"MOVE not a number", "10 START a.bmp 100\n20 MOVE left\n", error + "20 Command = MOVE"},
        {"line number too large", "10 START a.bmp 100\n4294967306 END\n", error + "10 Command = 4294967306"},
        {"long file name", "10 START " + std::string(256, 'a') + " 100\n", error + "10 Command = START"},
        {"keyword in CP932", "10 START a.bmp 100\n20 \x95\x5C\x8E\xA6\n", error + "20 Command = 表示"},
    };
    for (const Case& c : cases) {
        Fixture fx;
        CPinoDoc doc(fx.env);
        EXPECT_FALSE(doc.OnOpenDocument(fx.Script(c.text))) << c.name;
        ASSERT_EQ(fx.prompt.messages.size(), 1u) << c.name;
        EXPECT_EQ(fx.prompt.messages[0], c.message) << c.name;
        doc.OnCloseDocument();
        EXPECT_EQ(fx.counters.m_nOpenDocs, 0) << c.name;
    }
}

TEST(PinoLoad, CommandTableHoldsAtMost512Commands) {
    // 511 commands fit silently. With 512 all are kept, yet the message already appears, so it
    // marks a full table and not just lost commands. With 10000 the rest is dropped. The script
    // opens in all three cases.
    for (int count : {511, 512, 10000}) {
        Fixture fx;
        // There is no END or GOTO, so the run goes off the end of the table and the frame count
        // equals the command count.
        std::string text = "1 START a.bmp 100\n";
        for (int i = 2; i <= count; ++i)
            text += std::to_string(i) + " SHOW b.bmp 10\n";
        CPinoDoc doc(fx.env);
        ASSERT_TRUE(doc.OnOpenDocument(fx.Script(text))) << count;
        EXPECT_EQ(doc.m_nCommandCount, std::min(count, 512)) << count;
        EXPECT_EQ(doc.m_nFrameCount, std::min(count, 512)) << count;
        if (count < 512) {
            EXPECT_TRUE(fx.prompt.messages.empty());
        } else {
            ASSERT_EQ(fx.prompt.messages.size(), 1u) << count;
            EXPECT_EQ(fx.prompt.messages[0], "コマンドライン数がオーバーしました。");
        }
    }
}

TEST(PinoLoad, ScriptWithoutAPictureFirstDoesNotOpenAndSaysNothing) {
    // Several scripts name the good a.bmp in their second command. They still must not open, since
    // the first command alone decides.
    const char* scripts[] = {
        "",
        "   \r\n\r\n",
        "10 REM START a.bmp 100\n20 START a.bmp 100\n",
        "10 END\n20 START a.bmp 100\n",
        "10 PLAY a.bmp\n20 START a.bmp 100\n", // only START and SHOW name frame files
        "10 GOTO a.bmp\n",
        "10 START missing.bmp 100\n",
        "10 START s.txt 100\n", // not a BMP file
    };
    for (const char* text : scripts) {
        Fixture fx;
        CPinoDoc doc(fx.env);
        EXPECT_FALSE(doc.OnOpenDocument(fx.Script(text))) << text;
        EXPECT_TRUE(fx.prompt.messages.empty()) << text;
        doc.OnCloseDocument();
        EXPECT_EQ(fx.counters.m_nOpenDocs, 0);
    }
    Fixture fx;
    CPinoDoc doc(fx.env);
    // A script file that does not exist fails as well.
    EXPECT_FALSE(doc.OnOpenDocument(fx.dir.File("none.txt")));
}

TEST(PinoLoad, FileNamesAreCp932WithBackslashesAndFoundIgnoringCase) {
    Fixture fx;
    std::filesystem::create_directories(fx.dir.Path() / "Pics");
    WriteFlatBmp(fx.dir.File("Pics/表示.bmp"), 5);
    WriteFlatBmp(fx.dir.File("Pics/ﾋﾟﾉ.BMP"), 6);
    WriteFlatBmp(fx.dir.File("Upper.BMP"), 7);
    // The second byte of the first character, 0x5C, is also the code of the backslash. Characters
    // must be told apart before separators are replaced, or the name would be split in the middle.
    // The second name is made of single-byte CP932 characters.
    const std::string path = fx.Script("10 START pics\\\x95\x5C\x8E\xA6.bmp 100\n"
                                       "20 SHOW Pics\\\xCB\xDF\xC9.bmp 100\n"
                                       "30 SHOW upper.bmp 100\n");
    CPinoDoc doc(fx.env);
    ASSERT_TRUE(doc.OnOpenDocument(path));
    // The argument keeps the script's spelling "pics" although the folder on disk is "Pics", so
    // case is ignored when the file is looked up and not when the script is parsed.
    EXPECT_EQ(doc.m_strArgument[0], fx.Folder() + "pics/表示.bmp");
    EXPECT_EQ(ShownIndex(doc.m_image), 5);
    doc.PositionFrame(1);
    EXPECT_EQ(ShownIndex(doc.m_image), 6);
    doc.PositionFrame(2);
    EXPECT_EQ(ShownIndex(doc.m_image), 7);
}

TEST(PinoLoad, LaterFramesOfAnotherLayoutFillOnlyWhatBothHold) {
    Fixture fx;
    // The 32 pixels get the values 10 to 41, all different, so a byte that was moved or
    // overwritten shows up.
    WriteIndexedBmp(fx.dir.File("first.bmp"), 8, 4, [](int x, int y) { return uint8_t(10 + x + 8 * y); });
    WriteFlatBmp(fx.dir.File("small.bmp"), 200, 4, 2); // 8 bytes of pixels where the first has 32
    WriteFlatBmp(fx.dir.File("large.bmp"), 201, 40, 40);
    std::vector<uint8_t> cut(1078 + 3, 202); // a header and three pixel bytes
    {
        const std::vector<uint8_t> whole = testing_support::ReadFileBytes(fx.dir.File("small.bmp"));
        // 1078 is 14 + 40 + 256 * 4: file header, info header and palette. The copied header still
        // promises 4 x 2 pixels, but just 3 bytes follow it.
        std::copy(whole.begin(), whole.begin() + 1078, cut.begin());
    }
    WriteFileBytes(fx.dir.File("cut.bmp"), cut);
    const std::string path =
        fx.Script("10 START first.bmp 100\n20 SHOW small.bmp 100\n30 SHOW large.bmp 100\n"
                  "40 SHOW cut.bmp 100\n50 SHOW first.bmp 100\n");
    CPinoDoc doc(fx.env);
    ASSERT_TRUE(doc.OnOpenDocument(path));
    const std::vector<uint8_t> first = PictureBits(doc.m_image);
    ASSERT_EQ(first.size(), 32u);

    // The picture keeps the first frame's 32 bytes, and a later file fills as many as both hold,
    // counted in bytes and not row by row. The 4 x 2 file therefore covers bytes 0 to 7, a full
    // row's worth of the 8-wide picture, and the rest stays.
    doc.PositionFrame(1);
    std::vector<uint8_t> bits = PictureBits(doc.m_image);
    ASSERT_EQ(bits.size(), 32u);
    EXPECT_EQ(std::vector<uint8_t>(bits.begin(), bits.begin() + 8), std::vector<uint8_t>(8, 200));
    EXPECT_EQ(std::vector<uint8_t>(bits.begin() + 8, bits.end()),
              std::vector<uint8_t>(first.begin() + 8, first.end()));

    // The larger file has more than enough data and is cut off at 32 bytes.
    doc.PositionFrame(2);
    EXPECT_EQ(PictureBits(doc.m_image), std::vector<uint8_t>(32, 201));

    doc.PositionFrame(3);
    bits = PictureBits(doc.m_image);
    EXPECT_EQ(std::vector<uint8_t>(bits.begin(), bits.begin() + 3), std::vector<uint8_t>(3, 202));
    // Byte 3 still comes from large.bmp: the fill stops where the file's data ends, not at the 8
    // bytes its header announces.
    EXPECT_EQ(bits[3], 201);

    // The first file fills all 32 bytes again, so nothing of the frames in between remains.
    doc.PositionFrame(4);
    EXPECT_EQ(PictureBits(doc.m_image), first);
}

} // namespace
