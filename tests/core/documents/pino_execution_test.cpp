#include "documents/PinoDoc.h"
#include "platform/host/SoundPlayer.h"

#include "pino_test_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

using pino_test::ShownIndex;
using pino_test::WriteFlatBmp;
using testing_support::RecordingPrompt;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

// Members are initialised in this order, so counters and prompt exist before env is built from
// them. A document declared after an Env in the same scope is destroyed before it.
struct Env {
    pino_test::CurrentDirectoryGuard cwd;
    AppCounters counters;
    RecordingPrompt prompt;
    DocumentEnvironment env{counters, prompt};
};

// frames counts the commands run before the run ends or repeats, whether or not they show a
// picture. A forward GOTO is such a command; END and a GOTO that ends the run are not counted.
// loopFrame is a frame index from 0.
struct ScanCase {
    const char* name;
    const char* text;
    int frames;
    int loopFrame;
};

// Frame counts and loop frames, including runs that never reach an "END" or a backward "GOTO".
TEST(PinoExecution, ScanCountsTheFramesOfTheMainRunAndFindsTheLoopFrame) {
    const ScanCase cases[] = {
        {"loop on the second picture", "10 START a.bmp 100 20 SHOW b.bmp 200 30 GOTO 20", 2, 1},
        {"exported script",
         "10 START c001.BMP 1000\r\n20 REM LOOP_POINT\r\n30 SHOW c001.BMP 100\r\n40 SHOW c002.BMP 100\r\n"
         "50 GOTO 20\r\n60 END\r\n",
         4, 1},
        {"ends with END", "10 START a.bmp 100 20 SHOW b.bmp 100 30 END 40 SHOW a.bmp 100", 2, 0},
        {"subroutine", "10 START a.bmp 100 20 GOSUB B 30 GOTO 20 40 SUB B 50 SHOW b.bmp 100 60 RETURN", 4, 1},
        {"runs off the table", "10 START a.bmp 100 20 SHOW b.bmp 100 30 PLAY x.wav", 3, 0},
        {"GOTO with leading zero", "10 START a.bmp 100 20 SHOW b.bmp 100 30 GOTO 020", 2, 1},
        {"GOTO to a missing line goes on", "10 START a.bmp 100 20 GOTO 99 30 SHOW b.bmp 100 40 END", 3, 0},
        {"GOTO to a line never reached", "10 START a.bmp 100 20 GOTO 15 15 SHOW b.bmp 100", 1, 0},
        {"GOTO not a number is line 0", "10 START a.bmp 100 20 SHOW b.bmp 100 30 GOTO x", 2, 0},
        {"negative target is a forward jump", "10 START a.bmp 100 20 GOTO -5 30 SHOW b.bmp 100 40 END", 3, 0},
        {"GOTO to its own line", "10 START a.bmp 100 20 SHOW b.bmp 100 30 GOTO 30", 2, 1},
        {"GOSUB to a missing label goes on", "10 START a.bmp 100 20 GOSUB Z 30 END", 2, 0},
        // Runs that come back to a state they were in: counted up to the repeat, which then
        // resumes where the state was first reached.
        {"forward GOTO to a lower index", "20 START a.bmp 100 25 SHOW b.bmp 100 10 GOTO 20", 3, 0},
        {"RETURN without GOSUB", "10 START a.bmp 100 20 SHOW b.bmp 100 30 RETURN", 3, 0},
        // The first visit of the "SUB" has no return point yet, the second one has.
        {"SUB reached by the run", "10 START a.bmp 100 20 SUB X 30 SHOW b.bmp 100", 3, 2},
        {"RETURN into the middle",
         "10 START a.bmp 100 20 GOSUB A 30 SHOW b.bmp 100 40 RETURN 50 SUB A 60 RETURN", 5, 3},
    };
    for (const ScanCase& c : cases) {
        Env e;
        CPinoDoc doc(e.env);
        ASSERT_TRUE(doc.LoadScriptText(c.text, "/no/such/folder/")) << c.name;
        doc.ScanScript();
        EXPECT_EQ(doc.m_nFrameCount, c.frames) << c.name;
        EXPECT_EQ(doc.m_nLoopFrame, c.loopFrame) << c.name;
    }
}

// The commands that playback executes one tick after another, starting on frame 0.
std::vector<std::pair<int32_t, int32_t>> PlayedCommands(CPinoDoc& doc, int steps) {
    // Each pair is the command that ran and the return point after it ran, so a GOSUB already
    // appears with its new return point. The list is shorter than steps when the run leaves the
    // table.
    std::vector<std::pair<int32_t, int32_t>> played;
    doc.m_nCurCommand = 0;
    doc.m_nReturnCommand = 0;
    doc.ExecuteStep();
    played.emplace_back(doc.m_nCurCommand, doc.m_nReturnCommand);
    // m_nNextCommand is set by a step, which is why the first step stands before this loop.
    for (int k = 1; k < steps && doc.m_nNextCommand < doc.m_nCommandCount; ++k) {
        doc.m_nCurCommand = doc.m_nNextCommand;
        doc.ExecuteStep();
        played.emplace_back(doc.m_nCurCommand, doc.m_nReturnCommand);
    }
    return played;
}

TEST(PinoExecution, SeekingRetracesPlaybackOnEveryFrame) {
    const char* scripts[] = {
        "10 START a.bmp 100 20 GOSUB B 30 GOTO 20 40 SUB B 50 SHOW b.bmp 100 60 RETURN",
        "10 START a.bmp 100 20 GOSUB A 30 END 40 SUB A 50 GOSUB B 60 RETURN 70 SUB B 80 RETURN",
        "20 START a.bmp 100 25 SHOW b.bmp 100 10 GOTO 20",
        "10 START a.bmp 100 20 GOSUB A 30 SHOW b.bmp 100 40 RETURN 50 SUB A 60 RETURN",
        "10 START a.bmp 100 20 SUB X 30 SHOW b.bmp 100",
        "10 START a.bmp 100 20 SHOW b.bmp 100 30 END",
    };
    for (const char* text : scripts) {
        Env e;
        CPinoDoc doc(e.env);
        ASSERT_TRUE(doc.LoadScriptText(text, "/no/such/folder/"));
        doc.ScanScript();
        ASSERT_GT(doc.m_nFrameCount, 0) << text;
        const auto played = PlayedCommands(doc, doc.m_nFrameCount);
        ASSERT_EQ(int(played.size()), doc.m_nFrameCount) << text;
        for (int k = doc.m_nFrameCount - 1; k >= 0; --k) {
            // No command has index -1, so a seek that wrote nothing cannot pass on the value left
            // by the seek before it.
            doc.m_nCurCommand = -1;
            doc.SeekFrame(k);
            EXPECT_EQ(doc.m_nCurCommand, played[k].first) << text << " frame " << k;
            // The return point before the frame's command runs is the one after the frame before.
            if (k > 0) {
                EXPECT_EQ(doc.m_nReturnCommand, played[k - 1].second) << text << " frame " << k;
            }
        }
        // Repeat resumes on the loop frame: seeking there gives the command the run continues with.
        doc.SeekFrame(doc.m_nLoopFrame);
        // Saved now, because the next lines overwrite m_nCurCommand to run the last played command
        // again.
        const int32_t resumed = doc.m_nCurCommand;
        doc.m_nCurCommand = played.back().first;
        doc.m_nReturnCommand = played.back().second;
        doc.ExecuteStep();
        // In the fourth script the last command is the RETURN at 3 with return point 2, so the run
        // goes on with 2, which is also what loop frame 3 seeks to. A GOTO that ends the run is no
        // frame itself, so its index would not match the loop frame's command.
        if (doc.m_nNextCommand < doc.m_nCommandCount && doc.m_strCommand[doc.m_nNextCommand] != "END" &&
            doc.m_strCommand[doc.m_nNextCommand] != "GOTO") {
            EXPECT_EQ(doc.m_nNextCommand, resumed) << text;
        }
    }
}

TEST(PinoExecution, InnerGosubReplacesTheOneReturnPoint) {
    Env e;
    CPinoDoc doc(e.env);
    ASSERT_TRUE(doc.LoadScriptText("10 START a.bmp 100 20 GOSUB A 30 END 40 SUB A 50 GOSUB B 60 RETURN "
                                   "70 SUB B 80 RETURN",
                                   "/x/"));
    // A's GOSUB at 1 would return to 2 and B's at 4 returns to 5. The second value overwrites the
    // first, so the RETURN at 5 leads back to itself and the END at 2 is not reached.
    const auto played = PlayedCommands(doc, 6);
    // START, GOSUB A, GOSUB B, RETURN (to 60), RETURN (again to 60: the outer return point is gone).
    const std::vector<std::pair<int32_t, int32_t>> expected = {{0, 0}, {1, 2}, {4, 5},
                                                               {7, 5}, {5, 5}, {5, 5}};
    EXPECT_EQ(played, expected);
    // FindSub gives the command behind the SUB, here 7 for the SUB at 6, which is where a GOSUB
    // continues. FindLine gives the line's own command. Both hand back the second argument when
    // nothing matches.
    EXPECT_EQ(doc.FindSub("B", -1), 7);
    EXPECT_EQ(doc.FindSub("b", -1), -1); // labels compare byte for byte
    EXPECT_EQ(doc.FindLine(80, -1), 7);
    EXPECT_EQ(doc.FindLine(81, -1), -1);
}

TEST(PinoExecution, SeekingBeyondTheRunChangesNothingOrStopsOnEnd) {
    Env e;
    CPinoDoc doc(e.env);
    ASSERT_TRUE(doc.LoadScriptText("10 START a.bmp 100 20 SHOW b.bmp 100 30 GOTO 20", "/x/"));
    doc.m_nCurCommand = 1;
    // 7 lies outside this table of three commands, so finding it again shows that the seek left
    // the member alone. The run ends at the GOTO after 2 frames and has no frame 5.
    doc.m_nReturnCommand = 7;
    doc.SeekFrame(5);
    EXPECT_EQ(doc.m_nCurCommand, 1);
    EXPECT_EQ(doc.m_nReturnCommand, 7);
    ASSERT_TRUE(doc.LoadScriptText("10 START a.bmp 100 20 SHOW b.bmp 100 30 END", "/x/"));
    doc.SeekFrame(7);
    EXPECT_EQ(doc.m_nCurCommand, 2);
    EXPECT_EQ(doc.CountStepsToLine(30, -1), 2);
    EXPECT_EQ(doc.CountStepsToLine(10, -1), 0);
    EXPECT_EQ(doc.CountStepsToLine(99, -1), 2); // "END" gives the steps counted so far
}

// Keeps the paths instead of making a sound, so a test can see which files were asked for and how
// often.
class RecordingPlayer : public SoundPlayer {
public:
    std::vector<std::string> played;
    void Play(const std::string& path) override { played.push_back(path); }
};

TEST(PinoExecution, StepsShowPicturesPlaySoundsAndOtherwiseTheLastPictureRead) {
    TempDir dir;
    WriteFlatBmp(dir.File("a.bmp"), 1);
    WriteFlatBmp(dir.File("b.bmp"), 2);
    WriteFileBytes(dir.File("Voice.WAV"), {'R', 'I', 'F', 'F'});
    const std::string text = "10 START a.bmp 100\n20 SHOW b.bmp 200\n30 PLAY voice.wav\n40 REM x\n"
                             "50 SHOW gone.bmp 100\n60 PLAY gone.wav\n70 SHOW a.bmp 100\n80 GOTO 20\n";
    WriteFileBytes(dir.File("s.txt"), std::vector<uint8_t>(text.begin(), text.end()));
    Env e;
    CPinoDoc doc(e.env);
    RecordingPlayer player;
    doc.SetSoundPlayer(player);
    ASSERT_TRUE(doc.OnOpenDocument(dir.File("s.txt")));
    ASSERT_EQ(doc.m_nFrameCount, 7);
    EXPECT_EQ(doc.m_nLoopFrame, 1);

    const int shown[] = {1, 2, 2, 2, 2, 2, 1};
    for (int k = 0; k < 7; ++k) {
        doc.PositionFrame(k);
        EXPECT_EQ(doc.m_nCurFrame, k);
        EXPECT_EQ(ShownIndex(doc.m_image), shown[k]) << k;
    }
    // Only the existing sound was played, found ignoring case.
    ASSERT_EQ(player.played.size(), 1u);
    EXPECT_EQ(player.played[0], dir.File("Voice.WAV"));
    // Positioning on a frame without a picture shows the last picture the run read before it,
    // whatever was shown before: b.bmp, also past the unreadable one of frame 4.
    for (const int k : {3, 5, 4}) {
        doc.PositionFrame(6);
        ASSERT_EQ(ShownIndex(doc.m_image), 1);
        doc.PositionFrame(k);
        EXPECT_EQ(ShownIndex(doc.m_image), 2) << k;
    }
    EXPECT_EQ(player.played.size(), 1u);
    doc.PositionFrame(2);
    EXPECT_EQ(player.played.size(), 2u);
    EXPECT_EQ(doc.m_nNextCommand, 3);
    doc.PositionFrame(6);
    doc.m_nCurCommand = doc.m_nNextCommand; // the GOTO
    doc.ExecuteStep();
    EXPECT_EQ(doc.m_nNextCommand, 1);
}

// Scripts built to make the walks as long as possible, and garbage: every one loads and scans
// quickly.
TEST(PinoExecution, HostileScriptsEndQuickly) {
    std::vector<std::string> scripts;
    {
        // A chain of GOSUBs into subroutines that return into each other: many (command, return
        // point) states before one repeats.
        std::string s = "1 START a.bmp 10\n";
        // START, 255 pairs and the RETURN make 512 commands, a full table. Each GOSUB continues
        // behind its SUB, which is the next GOSUB.
        for (int i = 0; i < 255; ++i)
            s += std::to_string(100 + i) + " GOSUB L" + std::to_string(i) + "\n" + std::to_string(1000 + i) +
                 " SUB L" + std::to_string(i) + "\n";
        s += "9999 RETURN\n";
        scripts.push_back(s);
    }
    {
        std::string s = "1 START a.bmp 10\n";
        for (int i = 0; i < 510; ++i)
            s += std::to_string(2000 - i) + " GOTO " + std::to_string(2000 - i - 1) +
                 "\n"; // backward, at once
        scripts.push_back(s);
    }
    {
        std::string s = "1 START a.bmp 10\n";
        for (int i = 0; i < 511; ++i)
            s += std::to_string(5 + i) + " GOTO " + std::to_string(5 + (i * 7919 + 13) % 511) + "\n";
        scripts.push_back(s);
    }
    scripts.push_back("1 START a.bmp 10\n2 " + std::string(10000, 'X') + " 3\n");
    scripts.push_back("1 START " + std::string(10000, 'a') + " 10\n");
    // The fixed seed gives the same garbage on each run, so a failure can be repeated.
    std::mt19937 random(5);
    for (int i = 0; i < 20; ++i) {
        std::string garbage(20000, '\0');
        // About a quarter of the bytes become spaces, which cuts the garbage into short words.
        for (char& c : garbage)
            c = char(random() % 4 == 0 ? ' ' : random() & 0xFF);
        scripts.push_back(garbage);
    }
    for (const std::string& text : scripts) {
        Env e;
        CPinoDoc doc(e.env);
        const auto start = std::chrono::steady_clock::now();
        // A script may be refused here; the time limit applies either way.
        if (doc.LoadScriptText(text, "/no/such/folder/")) {
            doc.ScanScript();
            for (int k = 0; k < doc.m_nFrameCount; k += 97)
                doc.SeekFrame(k);
            (void)doc.CountStepsToLine(-1, 0);
        }
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_LT(elapsed, std::chrono::seconds(1)) << text.substr(0, 40);
    }
}

} // namespace
