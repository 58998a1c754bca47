/*
 * Runs script and GIF saves from start to end on real files in a temporary directory and checks
 * the bytes they leave behind. A test opens a document, sets its m_save options, starts a SaveJob
 * and calls Step until it stops returning Continue; Export wraps that sequence for scripts. Env
 * supplies the directory, the prompt that records messages and the environment the documents are
 * built on, so it has to outlive them. ImageMagick makes the GIF input and decodes results
 * independently, and one result is also reopened as a script document. The later tests cover
 * abandoning a job, refusals at the start call and the line reader alone.
 */
#include "documents/GifDoc.h"
#include "documents/PinoDoc.h"
#include "output/PinoExport.h"
#include "output/SaveJob.h"

#include "../documents/pino_test_files.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <type_traits>

using testing_support::Quote;
using testing_support::ReadFileBytes;
using testing_support::RecordingPrompt;
using testing_support::RunCommand;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

// Member order matters: env is constructed from counters and prompt, so both are declared before
// it and destroyed after it.
struct Env {
    pino_test::CurrentDirectoryGuard cwd;
    TempDir dir;
    AppCounters counters;
    RecordingPrompt prompt;
    DocumentEnvironment env{counters, prompt};

    // A 3-frame GIF of 8 x 6 with one table of 256 distinct colours for all frames, written by
    // ImageMagick.
    std::string MakeGif(const std::string& name) {
        const std::string path = dir.File(name);
        const std::string map = dir.File("map.png");
        // In the 16 x 16 map, red depends on the column and green on the row, so its 256 pixels
        // are 256 different colours. Remapping to it puts the three frames on the same table, and
        // the map is deleted afterwards so that only the GIF remains.
        const auto r =
            RunCommand("convert -size 16x16 xc: -channel R -fx 'i/15' -channel G -fx 'j/15' -channel B "
                       "-fx '(i+j)/30' +channel " +
                       Quote(map) +
                       " && convert -size 8x6 gradient:red-blue \\( -size 8x6 gradient:lime-yellow \\) "
                       "\\( -size 8x6 xc:white -fill black -draw 'rectangle 2,1 5,3' \\) -remap " +
                       Quote(map) + " -set delay 10 " + Quote(path) + " && rm " + Quote(map));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return path;
    }
    // Goes through raw bytes, so the comparisons see the \r\n line ends exactly as written.
    std::string Text(const std::string& name) {
        const std::vector<uint8_t> bytes = ReadFileBytes(dir.File(name));
        return std::string(bytes.begin(), bytes.end());
    }
    void WriteText(const std::string& name, const std::string& text) {
        WriteFileBytes(dir.File(name), std::vector<uint8_t>(text.begin(), text.end()));
    }
};

// Runs the export job to its end as the view's timer would.
template <class Doc>
void Export(Doc& doc, const std::string& path, bool append, RecordingPrompt& prompt) {
    SaveJob job;
    BlockLocker<BitmapInfo256> header(doc.m_image.hHeader);
    ASSERT_TRUE(header);
    int width = header->bmiHeader.biWidth;
    int height = header->bmiHeader.biHeight;
    // A GIF frame may cover only part of the logical screen, so the output size comes from the
    // screen and not from the bitmap header.
    if constexpr (std::is_same_v<Doc, CGifDoc>) {
        width = doc.m_nScreenWidth;
        height = doc.m_nScreenHeight;
    }
    const OutputRect rect = OutputRect::OfSize(width, height);
    // A fatal assertion returns from this helper only; the calling test carries on with its own
    // checks.
    ASSERT_TRUE(ShowUserFailure(prompt, StartScriptExport(job, doc, path, append)));
    SaveStep step = SaveStep::Continue;
    // Any result other than Continue ends the loop, so a step that fails shows up in the assertion
    // below instead of looping on.
    while (step == SaveStep::Continue)
        step = job.Step(rect);
    ASSERT_EQ(step, SaveStep::Finished);
    EXPECT_EQ(job.FramesFailed(), 0);
}

std::string DecodedByImageMagick(const std::string& path) {
    // Raw RGB output holds three bytes a pixel and no table, so two files compare equal by colour
    // even if their palettes are ordered differently.
    const auto r = RunCommand("convert " + Quote(path) + " -alpha off -depth 8 rgb:-");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

TEST(PinoExport, NewScriptOfAGifNamesOneBmpFilePerFrame) {
    Env e;
    CGifDoc gif(e.env);
    ASSERT_TRUE(gif.OnOpenDocument(e.MakeGif("clip.gif")));
    ASSERT_EQ(gif.m_nFrameCount, 3);
    gif.m_save.nFrameSelect = SAVE_ALL;
    // This value ends up on the SHOW lines. The START line has 1000 whatever the interval is, as
    // the script test with 250 also shows.
    gif.m_save.nInterval = 100;
    std::filesystem::create_directories(e.dir.Path() / "out");
    Export(gif, e.dir.File("out/anim.txt"), false, e.prompt);
    // The BMP names come from the document's title (clip), not from the script's (anim), and the
    // files land in the script's directory. START and the first SHOW share clip001.BMP, and GOTO
    // aims at the REM line's number.
    EXPECT_EQ(e.Text("out/anim.txt"),
              "10 START clip001.BMP 1000\r\n20 REM LOOP_POINT\r\n30 SHOW clip001.BMP 100\r\n"
              "40 SHOW clip002.BMP 100\r\n50 SHOW clip003.BMP 100\r\n60 GOTO 20\r\n"
              "70 END\r\n");
    // The BMP files hold the frames' pictures, as another program reads them.
    for (int k = 0; k < 3; ++k) {
        const std::string bmp = e.dir.File("out/clip00" + std::to_string(k + 1) + ".BMP");
        const std::vector<uint8_t> bytes = ReadFileBytes(bmp);
        // File header, info header, 256 table entries of 4 bytes, then the pixels: 1126 bytes. A
        // row of 8 one-byte pixels is already a multiple of 4, so it has no padding.
        ASSERT_EQ(bytes.size(), 14u + 40u + 1024u + 8u * 6u) << k;
        EXPECT_EQ(DecodedByImageMagick(bmp),
                  DecodedByImageMagick(e.dir.File("clip.gif") + "[" + std::to_string(k) + "]"))
            << k;
    }
    EXPECT_TRUE(e.prompt.messages.empty());

    // The script opens again and shows the same pictures: START, REM, then the three frames.
    CPinoDoc script(e.env);
    ASSERT_TRUE(script.OnOpenDocument(e.dir.File("out/anim.txt")));
    // START, REM and the three SHOW lines each make a frame; GOTO and END make none. The loop
    // frame is the zero-based index of the REM line.
    EXPECT_EQ(script.m_nFrameCount, 5);
    EXPECT_EQ(script.m_nLoopFrame, 1);
    // The REM frame has no picture of its own and shows START's, hence GIF frame 0 for the first
    // three script frames.
    const int gifFrameOf[] = {0, 0, 0, 1, 2};
    for (int k = 0; k < 5; ++k) {
        script.PositionFrame(k);
        gif.m_nCurFrame = gifFrameOf[k];
        ASSERT_TRUE(gif.LoadFrame());
        LockedFrame shown(script.m_image);
        LockedFrame source(gif.m_image);
        ASSERT_TRUE(shown && source);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                // Both pictures are 8 pixels wide at 8 bits, so rows are 8 bytes apart with no
                // padding.
                const size_t at = size_t(y) * 8 + size_t(x);
                const RgbQuad a = shown.Info()->bmiColors[shown.Bits()[at]];
                const RgbQuad b = source.Info()->bmiColors[source.Bits()[at]];
                // The reserved byte is set to 0 on both sides so that only the colour is compared.
                ASSERT_EQ((RgbQuad{a.rgbBlue, a.rgbGreen, a.rgbRed, 0}),
                          (RgbQuad{b.rgbBlue, b.rgbGreen, b.rgbRed, 0}))
                    << "frame " << k << " at " << x << "," << y;
            }
    }
}

TEST(PinoExport, AppendingInsertsBeforeTheClosingLinesAndRenumbers) {
    struct Case {
        const char* name;
        std::string existing;
        std::string expected;
    };
    const std::string clip = "10 START clip001.BMP 1000\r\n20 REM LOOP_POINT\r\n30 SHOW clip001.BMP 100\r\n"
                             "40 SHOW clip002.BMP 100\r\n50 SHOW clip003.BMP 100\r\n";
    const std::string added = "SHOW b001.BMP 100\r\n";
    const Case cases[] = {
        {"closing on 60 and 70", clip + "60 GOTO 20\r\n70 END\r\n",
         clip + "70 SHOW b001.BMP 100\r\n80 SHOW b002.BMP 100\r\n90 GOTO 20\r\n100 END\r\n"},
        {"closing on 55 and 56, blank and unnumbered lines dropped",
         clip + "55 GOTO 20\r\n\r\nx\r\n56 END\r\n",
         clip + "70 SHOW b001.BMP 100\r\n80 SHOW b002.BMP 100\r\n90 GOTO 20\r\n100 END\r\n"},
        {"no closing lines", clip, clip + "60 SHOW b001.BMP 100\r\n70 SHOW b002.BMP 100\r\n"},
        {"last line without a line end", "10 START x.bmp 100\r\n25 SHOW y.bmp 100",
         "10 START x.bmp 100\r\n25 SHOW y.bmp 100\r\n40 SHOW b001.BMP 100\r\n50 SHOW b002.BMP 100\r\n"},
        {"one byte", "\n", "\n10 SHOW b001.BMP 100\r\n20 SHOW b002.BMP 100\r\n"},
    };
    for (const Case& c : cases) {
        // A new directory for each case, so BMP files left by one case can't satisfy the existence
        // checks of the next.
        Env e;
        e.WriteText("old.txt", c.existing);
        pino_test::WriteFlatBmp(e.dir.File("p1.bmp"), 1);
        pino_test::WriteFlatBmp(e.dir.File("p2.bmp"), 2);
        // When appending, the START frame is written as a SHOW line too, so these two frames give
        // two added lines. The title b gives the names b001 and b002.
        e.WriteText("b.txt", "10 START p1.bmp 100\r\n20 SHOW p2.bmp 100\r\n30 END\r\n");
        CPinoDoc doc(e.env);
        ASSERT_TRUE(doc.OnOpenDocument(e.dir.File("b.txt")));
        doc.m_save.nFrameSelect = SAVE_ALL;
        Export(doc, e.dir.File("old.txt"), true, e.prompt);
        EXPECT_EQ(e.Text("old.txt"), c.expected) << c.name;
        EXPECT_TRUE(std::filesystem::exists(e.dir.File("b001.BMP"))) << c.name;
        EXPECT_TRUE(std::filesystem::exists(e.dir.File("b002.BMP"))) << c.name;
        EXPECT_EQ(doc.m_hScriptText, nullptr);
    }
}

TEST(PinoExport, ScriptDocumentsWriteTheFirstFrameAndTheirShowFrames) {
    Env e;
    pino_test::WriteFlatBmp(e.dir.File("a.bmp"), 1);
    pino_test::WriteFlatBmp(e.dir.File("b.bmp"), 2);
    e.WriteText("walk.txt",
                "10 START a.bmp 1000\r\n20 REM LOOP_POINT\r\n30 SHOW a.bmp 100\r\n40 SHOW b.bmp 100\r\n"
                "50 GOTO 20\r\n60 END\r\n");
    CPinoDoc doc(e.env);
    ASSERT_TRUE(doc.OnOpenDocument(e.dir.File("walk.txt")));
    doc.m_save.nFrameSelect = SAVE_ALL;
    doc.m_save.nInterval = 250;
    Export(doc, e.dir.File("new.txt"), false, e.prompt);
    // A file's number is its frame's position counted from 1. The REM line is frame 2 and isn't
    // written, so the names jump from walk001 to walk003.
    EXPECT_EQ(e.Text("new.txt"),
              "10 START walk001.BMP 1000\r\n20 REM LOOP_POINT\r\n30 SHOW walk001.BMP 250\r\n"
              "40 SHOW walk003.BMP 250\r\n50 SHOW walk004.BMP 250\r\n60 GOTO 20\r\n70 END\r\n");
    EXPECT_FALSE(std::filesystem::exists(e.dir.File("walk002.BMP")));
    const std::vector<uint8_t> fourth = ReadFileBytes(e.dir.File("walk004.BMP"));
    // 1078 bytes of headers and table precede the 12 pixels of a 4 x 3 picture. Byte 1078 is
    // therefore the first pixel, which holds the index b.bmp was filled with.
    ASSERT_EQ(fourth.size(), 1078u + 12u);
    EXPECT_EQ(fourth[1078], 2);

    // The current frame only: one SHOW line naming the same file as START.
    doc.m_save.nFrameSelect = SAVE_CURRENT;
    // Index 3 is the fourth frame, so the file is walk004.BMP. The interval of 250 still stands
    // from the first export.
    doc.PositionFrame(3);
    Export(doc, e.dir.File("one.txt"), false, e.prompt);
    EXPECT_EQ(e.Text("one.txt"),
              "10 START walk004.BMP 1000\r\n20 REM LOOP_POINT\r\n30 SHOW walk004.BMP 250\r\n"
              "40 GOTO 20\r\n50 END\r\n");
}

// An export abandoned part way (a quit or a signal) leaves the old script and every old BMP file as
// they were, appending or not, and no temporary file.
TEST(PinoExport, AbandonedExportKeepsEveryOldFile) {
    Env e;
    pino_test::WriteFlatBmp(e.dir.File("a.bmp"), 1);
    pino_test::WriteFlatBmp(e.dir.File("b.bmp"), 2);
    e.WriteText("walk.txt", "10 START a.bmp 1000\r\n20 SHOW b.bmp 100\r\n30 SHOW a.bmp 100\r\n40 END\r\n");
    CPinoDoc doc(e.env);
    ASSERT_TRUE(doc.OnOpenDocument(e.dir.File("walk.txt")));
    doc.m_save.nFrameSelect = SAVE_ALL;
    // This complete export creates the old script and BMP files that the abandoned ones below
    // would replace.
    Export(doc, e.dir.File("new.txt"), false, e.prompt);
    // Maps each file name to its contents, so a changed, missing or leftover file makes the maps
    // differ.
    const auto snapshot = [&e] {
        std::map<std::string, std::vector<uint8_t>> files;
        for (const auto& entry : std::filesystem::directory_iterator(e.dir.Path()))
            files[entry.path().filename().string()] = ReadFileBytes(entry.path().string());
        return files;
    };
    const auto before = snapshot();
    ASSERT_TRUE(before.count("walk002.BMP"));
    for (const bool append : {false, true}) {
        SaveJob job;
        const OutputRect rect = OutputRect::OfSize(4, 3);
        ASSERT_TRUE(ShowUserFailure(e.prompt, StartScriptExport(job, doc, e.dir.File("new.txt"), append)));
        // The document has three frames, so after two steps the job is still under way when it is
        // abandoned.
        ASSERT_EQ(job.Step(rect), SaveStep::Continue);
        ASSERT_EQ(job.Step(rect), SaveStep::Continue);
        job.Abandon();
        EXPECT_FALSE(job.IsSaving());
        EXPECT_EQ(snapshot(), before) << append;
    }
}

// The GIF save of a script document steps through every frame but writes only the first one and
// the "SHOW" frames.
TEST(PinoExport, GifSaveOfAScriptWritesTheFirstAndTheShowFrames) {
    Env e;
    pino_test::WriteFlatBmp(e.dir.File("a.bmp"), 1);
    pino_test::WriteFlatBmp(e.dir.File("b.bmp"), 2);
    e.WriteText("walk.txt",
                "10 START a.bmp 1000\r\n20 REM LOOP_POINT\r\n30 SHOW a.bmp 100\r\n40 SHOW b.bmp 100\r\n"
                "50 GOTO 20\r\n");
    CPinoDoc doc(e.env);
    ASSERT_TRUE(doc.OnOpenDocument(e.dir.File("walk.txt")));
    doc.m_save.nFrameSelect = SAVE_ALL;
    SaveJob job;
    const OutputRect rect = OutputRect::OfSize(4, 3);
    ASSERT_TRUE(ShowUserFailure(e.prompt, job.StartGif(doc, e.dir.File("walk.gif"), false, rect)));
    int steps = 0;
    SaveStep step = SaveStep::Continue;
    while (step == SaveStep::Continue) {
        step = job.Step(rect);
        ++steps;
    }
    ASSERT_EQ(step, SaveStep::Finished);
    // One step for each of START, REM, SHOW and SHOW; the REM frame takes a step but is not
    // written, which leaves three.
    EXPECT_EQ(steps, 4);
    EXPECT_EQ(job.FramesWritten(), 3);
    // identify prints one line for each frame in the file, so the line count is the number of
    // frames actually stored.
    const auto r = RunCommand("identify -format '%s\\n' " + Quote(e.dir.File("walk.gif")) + " | wc -l");
    EXPECT_EQ(r.out, "3\n") << r.err;
}

TEST(PinoExport, RefusalsWriteNothing) {
    Env e;
    pino_test::WriteFlatBmp(e.dir.File("a.bmp"), 1);
    // The four bytes are a single UTF-8 character that CP932 can't represent. The title comes from
    // the opened document, so the export is refused even though out.txt itself is a plain name.
    const std::string emoji = "walk\xF0\x9F\x98\x80.txt";
    e.WriteText(emoji, "10 START a.bmp 100\r\n");
    e.WriteText("walk.txt", "10 START a.bmp 100\r\n");
    e.WriteText("empty.txt", "");
    {
        CPinoDoc doc(e.env);
        ASSERT_TRUE(doc.OnOpenDocument(e.dir.File(emoji)));
        SaveJob job;
        EXPECT_FALSE(ShowUserFailure(e.prompt, StartScriptExport(job, doc, e.dir.File("out.txt"), false)));
        ASSERT_EQ(e.prompt.messages.size(), 1u);
        EXPECT_EQ(e.prompt.messages[0], kTitleNotCp932Message);
    }
    {
        CPinoDoc doc(e.env);
        ASSERT_TRUE(doc.OnOpenDocument(e.dir.File("walk.txt")));
        SaveJob job;
        // Appending needs an existing script with at least one byte: a missing file and an empty
        // one are both refused at the start call, and no script text stays held.
        EXPECT_FALSE(ShowUserFailure(e.prompt, StartScriptExport(job, doc, e.dir.File("missing.txt"), true)));
        EXPECT_FALSE(ShowUserFailure(e.prompt, StartScriptExport(job, doc, e.dir.File("empty.txt"), true)));
        EXPECT_EQ(doc.m_hScriptText, nullptr);
    }
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(e.dir.Path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 4u); // a.bmp and the three scripts, nothing else
    EXPECT_EQ(e.Text("empty.txt"), "");
}

TEST(PinoExport, ReadScriptLineSplitsOffTheNumberAndKeepsLineEnds) {
    const std::string text = "10 SHOW a.bmp 100\r\n  70 END\r\n\r\n99\r\nlast";
    uint32_t pos = 0;
    std::string line;
    int32_t number = -1;
    // With no place for the number, the line comes back whole, its number included.
    ReadScriptLine(text.data(), text.size(), pos, line, nullptr);
    EXPECT_EQ(line, "10 SHOW a.bmp 100\r\n");
    // With a place for it, leading spaces, the number and the space after it are all taken off the
    // line.
    ReadScriptLine(text.data(), text.size(), pos, line, &number);
    EXPECT_EQ(number, 70);
    EXPECT_EQ(line, "END\r\n");
    ReadScriptLine(text.data(), text.size(), pos, line, &number); // a blank line: all of it is the number's
    EXPECT_EQ(number, 0);
    EXPECT_EQ(line, "");
    ReadScriptLine(text.data(), text.size(), pos, line, &number);
    EXPECT_EQ(number, 99);
    EXPECT_EQ(line, "");
    // Text without a leading number gives 0 and an empty line, which is how the unnumbered "x"
    // disappears in the appending test. The position still moves past it, to the end of the text.
    ReadScriptLine(text.data(), text.size(), pos, line, &number);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(line, "");
    EXPECT_EQ(pos, text.size());
}

} // namespace
