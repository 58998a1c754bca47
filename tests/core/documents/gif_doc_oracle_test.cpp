// GIF files written by other programs, opened by the document and decoded frame by frame, must give
// exactly what giflib decodes.

#include "documents/GifDoc.h"

#include "GiflibFiles.h"
#include "gif_test_files.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

using gif_test::DocFixture;
using gif_test::FrameColors;
using gif_test::FramePixels;
using OracleFrame = testing_support::GiflibFrame;
using OracleGif = testing_support::GiflibFile;
using testing_support::Quote;
using testing_support::RunCommand;
using testing_support::TempDir;

namespace {

// Failures are recorded instead of asserted, so one missing tool fails only the tests whose files
// depend on it, each with its own message.
struct Generated {
    TempDir dir;
    std::map<std::string, std::string> failures; // file name -> what went wrong while writing it
};

// Written once per run: ffmpeg frames at offsets (one global table, and a local table per frame),
// gifsicle's optimised and interlaced forms of them (code size 7), and ImageMagick animations of
// small local tables at offsets (2 to 32 entries, code sizes 2 to 5), plain and interlaced.
const Generated& GeneratedFiles() {
    // A static local is initialised on the first call only, so the slow commands run once and the
    // files stay until the program ends. The pointer means that the folder object is never copied
    // or moved.
    static const std::unique_ptr<Generated> files = [] {
        auto g = std::make_unique<Generated>();
        const std::string d = g->dir.Path().string() + "/";
        // Half a second at 10 frames a second gives five frames.
        const std::string source = "-f lavfi -i testsrc=size=98x62:rate=10:duration=0.5 ";
        // Order matters: the gifsicle steps read files that the ffmpeg steps have written. Each
        // command ends where its output name is appended. In the second step, stats_mode=single
        // with new=1 makes a palette for each frame, which is where the local tables come from.
        const std::pair<std::string, std::string> steps[] = {
            {"ffmpeg_offsets.gif",
             "ffmpeg -v error -y " + source +
                 "-vf 'split[a][b];[a]palettegen=max_colors=256:reserve_transparent=0[p];[b][p]paletteuse' "},
            {"ffmpeg_local.gif",
             "ffmpeg -v error -y " + source +
                 "-vf 'split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1' "},
            {"gifsicle_optimised.gif", "gifsicle -O3 " + Quote(d + "ffmpeg_local.gif") + " -o "},
            {"gifsicle_interlaced.gif",
             "gifsicle -O2 --interlace " + Quote(d + "ffmpeg_offsets.gif") + " -o "},
            {"first.gif", "convert -seed 5 -size 98x62 plasma:fractal -colors 256 "},
            {"two.gif", "convert -size 37x23 xc:red "},
            {"four.gif", "convert -size 37x23 gradient:blue-yellow -colors 4 "},
            {"eight.gif", "convert -size 31x19 gradient:red-green -colors 8 "},
            {"thirtytwo.gif", "convert -size 29x27 gradient: -colors 30 "},
        };
        for (const auto& [name, command] : steps) {
            // A tool that hangs is ended after 120 seconds with a non-zero exit code, so it is
            // recorded as a failure. The loop goes on, and a step whose input is missing then
            // records its own.
            const auto r = RunCommand("timeout 120 " + command + Quote(d + name));
            if (r.exitCode != 0)
                g->failures[name] = r.err;
        }
        // Each -page offset applies to the image named after it. The frames lie inside the 98x62
        // first one: four.gif, 37x23 at +30+20, reaches 67 across and 43 down.
        const std::string frames = Quote(d + "first.gif") + " -page +5+7 " + Quote(d + "two.gif") +
                                   " -page +30+20 " + Quote(d + "four.gif") + " -page +50+30 " +
                                   Quote(d + "eight.gif") + " -page +3+2 " + Quote(d + "thirtytwo.gif");
        for (const auto& [name, options] :
             {std::pair<std::string, std::string>{"imagemagick.gif", " -dispose Background -delay 12"},
              {"imagemagick_interlaced.gif", " -interlace GIF"}}) {
            const auto r = RunCommand("timeout 120 convert" + options + " " + frames + " " + Quote(d + name));
            if (r.exitCode != 0)
                g->failures[name] = r.err;
        }
        return g;
    }();
    return *files;
}

// Only finished animations are listed. The single pictures they are built from are left out, and
// these names must match the ones written above.
const char* const kFiles[] = {"ffmpeg_offsets.gif",      "ffmpeg_local.gif", "gifsicle_optimised.gif",
                              "gifsicle_interlaced.gif", "imagemagick.gif",  "imagemagick_interlaced.gif"};

// The first call also writes the files, so a test needs no setup of its own.
std::string PathOf(const std::string& name) {
    return GeneratedFiles().dir.File(name);
}

class GifFromOtherPrograms : public testing::TestWithParam<const char*> {};

// The document opened on path holds giflib's screen, settings and frames; a global table of fewer
// entries is padded with black ones. Frames without any table take `withoutTable`.
void ExpectFramesAsGiflib(CGifDoc& doc, const std::string& name, const OracleGif& oracle,
                          const std::vector<RgbQuad>& withoutTable = {}) {
    EXPECT_EQ(doc.m_nScreenWidth, oracle.screenWidth);
    EXPECT_EQ(doc.m_nScreenHeight, oracle.screenHeight);
    // The loop below takes its frame numbers from giflib, so a different count has to stop the
    // comparison here.
    ASSERT_EQ(doc.m_nFrameCount, int(oracle.frames.size()));

    // A GIF delay is in hundredths of a second, so 12 becomes 120 milliseconds. The last non-zero
    // delay wins, a zero leaves the earlier value, and 100 stands if no frame gives one.
    int interval = 100;
    int lastPacked = 0;
    int lastTransparent = 0;
    for (const OracleFrame& f : oracle.frames) {
        // A negative value marks a frame without a control block, which leaves the values of the
        // earlier frames in force.
        if (f.controlPacked >= 0) {
            lastPacked = f.controlPacked;
            lastTransparent = f.transparent;
            if (f.delay != 0)
                interval = f.delay * 10;
        }
    }
    EXPECT_EQ(doc.m_nPlayInterval, interval);
    EXPECT_EQ(doc.m_save.nInterval, interval);
    // The low four bits hold the transparency flag, the user input flag and the lower two of the
    // three disposal bits. For instance, 0x09 is disposal 2 with transparency.
    EXPECT_EQ(doc.m_save.nGifFlags, lastPacked & 0x0F);
    EXPECT_EQ(doc.m_save.nTransparent, lastTransparent);
    EXPECT_EQ(doc.m_save.nBackground, oracle.background);

    // These flags carry over from frame to frame: one without a control block is expected to show
    // those of the last frame that had one.
    int flags = 0;
    for (size_t i = 0; i < oracle.frames.size(); ++i) {
        SCOPED_TRACE(testing::Message() << name << " frame " << i);
        const OracleFrame& f = oracle.frames[i];
        // Opening must already have decoded frame 0, so it is checked as it stands. Later frames
        // are chosen by number and then loaded.
        if (i > 0) {
            doc.m_nCurFrame = int(i);
            ASSERT_TRUE(doc.LoadFrame());
        }
        if (f.controlPacked >= 0)
            flags = f.controlPacked & 0x0F;
        EXPECT_EQ(doc.m_nFrameLeft, f.left);
        EXPECT_EQ(doc.m_nFrameTop, f.top);
        EXPECT_EQ(doc.m_nFrameGifFlags, flags);
        std::vector<RgbQuad> colors = f.colors.empty() ? withoutTable : f.colors;
        colors.resize(256);
        EXPECT_EQ(FrameColors(doc.m_image), colors);
        LockedFrame frame(doc.m_image);
        ASSERT_TRUE(frame);
        // The size is asserted before the pixels, so a wrong size is reported as such and not as a
        // long list of differing pixels.
        ASSERT_EQ(frame.Info()->bmiHeader.biWidth, f.width);
        ASSERT_EQ(frame.Info()->bmiHeader.biHeight, f.height);
        ASSERT_EQ(FramePixels(doc.m_image), f.pixels);
    }
}

TEST_P(GifFromOtherPrograms, EveryFrameDecodesAsGiflibDecodesIt) {
    const std::string name = GetParam();
    // The text after the assertion is evaluated only when it fails, so at() is never called for a
    // name that has no entry.
    ASSERT_EQ(GeneratedFiles().failures.count(name), 0u) << GeneratedFiles().failures.at(name);
    const std::string path = PathOf(name);
    const OracleGif oracle = testing_support::ReadWithGiflib(path);
    ASSERT_TRUE(oracle.ok) << oracle.error;
    // The fixture's option for other palette sizes is not switched on in this test, and a global
    // table of another size would be refused without it.
    ASSERT_EQ(oracle.globalEntries, 256);

    DocFixture fx;
    CGifDoc doc(fx.env);
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_TRUE(fx.prompt.messages.empty());
    ExpectFramesAsGiflib(doc, name, oracle);
}

INSTANTIATE_TEST_SUITE_P(Files, GifFromOtherPrograms, testing::ValuesIn(kFiles),
                         [](const testing::TestParamInfo<const char*>& param) {
                             // Test names may hold only letters, digits and underscores, so the
                             // extension is cut: "ffmpeg_local.gif" becomes "ffmpeg_local".
                             std::string n = param.param;
                             return n.substr(0, n.find('.'));
                         });

// The output path is appended to the command, so the command has to end where that name belongs.
// SRC in it stands for an intermediate file.
struct SmallTableCase {
    const char* name;
    int globalEntries;   // as the file holds it
    std::string command; // writes the file named last
};

// Small global tables as the other programs size them to the colours used. The ffmpeg command
// (5.1) always writes 256 global entries: its files come here through gifsicle.
class GifOfAnyPalette : public testing::TestWithParam<SmallTableCase> {};

TEST_P(GifOfAnyPalette, OpensWithTheOptionAndDecodesAsGiflibElseIsRefused) {
    const SmallTableCase& c = GetParam();
    DocFixture fx;
    const std::string path = fx.dir.File(std::string(c.name) + ".gif");
    // Each SRC becomes the same quoted path, so one part of a command can write the file and a
    // later part read it.
    std::string command = c.command;
    for (size_t at; (at = command.find("SRC")) != std::string::npos;)
        command.replace(at, 3, Quote(fx.dir.File("src.gif")));
    const auto made = RunCommand("timeout 120 " + command + " " + Quote(path));
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const OracleGif oracle = testing_support::ReadWithGiflib(path);
    ASSERT_TRUE(oracle.ok) << oracle.error;
    // This checks the tool and not the document: if it sized the table differently, the case would
    // no longer test what it names.
    ASSERT_EQ(oracle.globalEntries, c.globalEntries);

    {
        // The same file is tried first with the option off and must give exactly one message. The
        // messages are then cleared, because both documents report to the same prompt and the
        // second must add none.
        CGifDoc refused(fx.env);
        EXPECT_FALSE(refused.OnOpenDocument(path));
        refused.OnCloseDocument();
        EXPECT_EQ(fx.prompt.messages, std::vector<std::string>{kGifTableSizeMessage});
        fx.prompt.messages.clear();
    }
    fx.env.anyPalette = true;
    CGifDoc doc(fx.env);
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_TRUE(fx.prompt.messages.empty());
    ExpectFramesAsGiflib(doc, c.name, oracle);
    doc.OnCloseDocument();
}

// The trailing && lets a case append its gifsicle command, which reads SRC.
const std::string kFfmpegSource =
    "ffmpeg -v error -y -f lavfi -i testsrc=size=48x30:rate=10:duration=0.4 "
    "-vf 'split[a][b];[a]palettegen=max_colors=100[p];[b][p]paletteuse' SRC && ";

// GIF tables come in powers of two, so the one reduced to at most 100 colours needs 128 entries
// and the single red needs the smallest, 2.
INSTANTIATE_TEST_SUITE_P(
    Files, GifOfAnyPalette,
    testing::Values(
        SmallTableCase{"imagemagick_2", 2, "convert -size 37x23 xc:red"},
        SmallTableCase{
            "imagemagick_4_animated", 4,
            "convert -size 37x23 gradient:blue-yellow -colors 4 SRC && convert -delay 7 SRC -page +3+2 "
            "-size 9x5 xc:red"},
        SmallTableCase{"imagemagick_8_interlaced", 8,
                       "convert -size 31x19 gradient:red-green -colors 8 -interlace GIF"},
        SmallTableCase{"imagemagick_128", 128, "convert -seed 5 -size 40x30 plasma:fractal -colors 100"},
        SmallTableCase{"gifsicle_4_from_ffmpeg", 4, kFfmpegSource + "gifsicle --colors 2 SRC -o"},
        SmallTableCase{"gifsicle_16_from_ffmpeg", 16, kFfmpegSource + "gifsicle --colors 16 SRC -o"},
        SmallTableCase{"gifsicle_64_optimised_from_ffmpeg", 64,
                       kFfmpegSource + "gifsicle -O3 --colors 64 SRC -o"}),
    [](const testing::TestParamInfo<SmallTableCase>& param) { return std::string(param.param.name); });

// Without a global colour table (the flag clear, whatever the size bits say) the frames are read
// from right behind the screen descriptor, as giflib reads them: a frame with a local table shows
// it, a frame without one shows its indices as greys. Without the option the file is refused.
TEST(GifWithoutGlobalTable, OpensWithTheOptionAndDecodesAsGiflibWithGreysForFramesWithoutATable) {
    // Size bits of 7 would mean 256 entries, or 768 bytes, if the flag were set. A reader that
    // skipped them regardless would miss the first frame.
    for (const uint8_t sizeBits : {uint8_t(0), uint8_t(7)}) {
        SCOPED_TRACE(int(sizeBits));
        gif_test::ImageBlock plain;
        plain.width = 5;
        plain.height = 3;
        // The 15 indices run from 0 to 238 in steps of 17, so they reach across the greys instead
        // of staying near black.
        for (int i = 0; i < 15; ++i)
            plain.pixels.push_back(uint8_t(i * 17));
        // The copy is cut down to 3x2, hence six pixels. Eight local entries go with a code size
        // of 3, and the offset of 2 and 1 keeps it inside the 6x4 screen.
        gif_test::ImageBlock local = plain;
        local.left = 2;
        local.top = 1;
        local.width = 3;
        local.height = 2;
        local.localEntries = 8;
        local.minCodeSize = 3;
        local.pixels = {7, 1, 2, 3, 4, 0};
        gif_test::GifBuilder gif;
        // The plain frame comes again after the one with a local table, which shows that such a
        // table does not carry over: the third frame must be back to greys.
        gif.Screen(6, 4, sizeBits).Control(0x04, 9).Image(plain).Control(0x04, 9).Image(local);
        gif.Control(0x04, 9).Image(plain).Trailer();
        DocFixture fx;
        const std::string path = fx.Write(gif.Data());
        const OracleGif oracle = testing_support::ReadWithGiflib(path);
        ASSERT_TRUE(oracle.ok) << oracle.error;
        ASSERT_EQ(oracle.globalEntries, 0);
        ASSERT_EQ(oracle.frames.size(), 3u);

        {
            CGifDoc refused(fx.env);
            EXPECT_FALSE(refused.OnOpenDocument(path));
            EXPECT_EQ(fx.prompt.messages, std::vector<std::string>{kGifNoGlobalTableMessage});
            fx.prompt.messages.clear();
        }
        fx.env.anyPalette = true;
        CGifDoc doc(fx.env);
        ASSERT_TRUE(doc.OnOpenDocument(path));
        EXPECT_TRUE(fx.prompt.messages.empty());
        // Entry i is the grey of level i, so a pixel with index 238 is expected as 238 in all
        // three colours.
        std::vector<RgbQuad> greys;
        for (int i = 0; i < 256; ++i)
            greys.push_back(RgbQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0});
        ExpectFramesAsGiflib(doc, "without a global table", oracle, greys);
    }
}

// The files above are worth comparing only if they hold what they are meant to.
TEST(GifFromOtherProgramsCoverage, FilesHoldLocalTablesCodeSizesInterlaceAndOffsets) {
    std::set<int> localSizes;
    std::set<int> codeSizes;
    bool interlaced = false;
    bool offsetSmallFrame = false;
    for (const char* name : kFiles) {
        const OracleGif oracle = testing_support::ReadWithGiflib(PathOf(name));
        ASSERT_TRUE(oracle.ok) << name << ": " << oracle.error;
        for (const OracleFrame& f : oracle.frames) {
            // Zero means that the frame has no table of its own, so it is not counted as a size.
            if (f.localEntries)
                localSizes.insert(f.localEntries);
            interlaced = interlaced || f.interlaced;
            // One frame has to meet all the conditions at once: moved from the corner and smaller
            // than the screen both ways, such as the 29x27 one at +3+2 on 98x62.
            offsetSmallFrame =
                offsetSmallFrame ||
                ((f.left > 0 || f.top > 0) && f.width < oracle.screenWidth && f.height < oracle.screenHeight);
        }
        // The code size is taken by walking the file's own bytes, not from giflib's result.
        for (const auto& image : gif_test::WalkImages(testing_support::ReadFileBytes(PathOf(name))))
            codeSizes.insert(image.minCodeSize);
    }
    for (int size : {2, 4, 8, 32, 128})
        EXPECT_EQ(localSizes.count(size), 1u) << "local table of " << size;
    // Presence is all that is asked, and further sizes do no harm. The smallest code size in a GIF
    // is 2, so tables of 2 and of 4 entries both come under it.
    for (int size : {2, 3, 5, 7, 8})
        EXPECT_EQ(codeSizes.count(size), 1u) << "code size " << size;
    EXPECT_TRUE(interlaced);
    EXPECT_TRUE(offsetSmallFrame);
}

} // namespace
