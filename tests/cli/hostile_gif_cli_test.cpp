/*
 * Builds small GIF files in memory, whole, cut, bit-flipped or with odd sizes, and checks that
 * tarvo-cli ends with a clear result on them. Each test owns a Fixture: the builder functions give
 * bytes, Fixture writes them to a file, and its runner starts the commands, checks status,
 * messages and output folder, then empties that folder. RunAll returns its results in a fixed
 * order, so r[0] is info, r[1] the frame command, r[2] the GIF save and r[3], unless left out, the
 * BMP save. An output that a test reads back is therefore made with RunCli directly and placed
 * beside the out folder.
 */
#include "../core/documents/gif_test_files.h"
#include "hostile_cli_support.h"

#include <gtest/gtest.h>

#include <numeric>

using gif_test::GifBuilder;
using gif_test::ImageBlock;
using hostile::Fixture;
using hostile::Input;
using testing_support::Quote;
using testing_support::TempDir;

namespace {

// Pixel i holds i modulo 256, row by row, so 300 x 200 wraps around many times. A side of 0 gives
// an empty pixel list, which the zero-sized cases rely on.
ImageBlock Counting(int width, int height, int left = 0, int top = 0) {
    ImageBlock image;
    image.left = left;
    image.top = top;
    image.width = width;
    image.height = height;
    image.pixels.resize(size_t(width) * size_t(height));
    std::iota(image.pixels.begin(), image.pixels.end(), uint8_t(0));
    return image;
}

// Three frames over a 12 x 8 screen with a loop block and a comment: a whole-screen frame, an
// interlaced frame with a local table of 16 entries (code size 4), and a small frame off the corner.
// Where each block begins, for the cuts.
std::vector<uint8_t> ThreeFrames(std::vector<size_t>& blockOffsets) {
    GifBuilder gif;
    // In a GIF screen descriptor the packed byte 0xF7 announces a global table of 2^(7+1) = 256
    // colours, so the table ends at byte 13 + 768 = 781.
    gif.Screen(12, 8, 0xF7, 3).Loop();
    // The offsets are appended in file order: the start of the comment, of the second frame's
    // control block, of the third's, and of the trailer. Entry 1 is thus also the end of the first
    // frame, which the cut test uses.
    blockOffsets.push_back(gif.Offset());
    gif.Comment("hostile").Control(0x04, 10, 1).Image(Counting(12, 8));
    blockOffsets.push_back(gif.Offset());
    ImageBlock local = Counting(5, 7, 3, 1);
    local.interlaced = true;
    local.localEntries = 16;
    local.minCodeSize = 4;
    // A code size of 4 can only express the indices 0 to 15, so the counted values 0 to 34 are
    // folded into that range: 16 becomes 0 and 34 becomes 2.
    for (uint8_t& p : local.pixels)
        p &= 15;
    gif.Control(0x08, 20, 2).Image(local);
    blockOffsets.push_back(gif.Offset());
    // Read as a control block's packed byte, 0x19 sets the transparency flag and disposal method
    // 6, which the GIF format leaves undefined. Of the 4 x 4 frame at (10, 6) only 2 x 2 pixels
    // lie on the 12 x 8 screen.
    gif.Control(0x19, 0, 7).Image(Counting(4, 4, 10, 6));
    blockOffsets.push_back(gif.Offset());
    gif.Trailer();
    return gif.Data();
}

// Two frames written by giflib: real LZW codes of every width.
std::vector<uint8_t> CompressedByGiflib(const TempDir& dir) {
    std::vector<RgbQuad> colors(256);
    for (int i = 0; i < 256; ++i)
        colors[size_t(i)] = gif_test::TableColor(i);
    std::vector<testing_support::GiflibFrameToWrite> frames(2);
    for (size_t f = 0; f < frames.size(); ++f) {
        frames[f].width = 24;
        frames[f].height = 16;
        // The largest possible index is 96 + 15 * 5 = 171, inside the 256-entry table. The factor
        // f + 3 makes the two frames differ.
        for (int i = 0; i < 24 * 16; ++i)
            frames[f].pixels.push_back(uint8_t((i * (f + 3)) % 97 + (i / 24) * 5));
    }
    const std::string path = dir.File("giflib.gif");
    // EXPECT, because ASSERT cannot be used in a function that returns a value; after a failed
    // write the read below still runs.
    EXPECT_TRUE(testing_support::WriteWithGiflib(path, 24, 16, colors, frames));
    return testing_support::ReadFileBytes(path);
}

TEST(HostileGif, CutAtEveryBlockBoundaryAndInsideEachBlock) {
    Fixture f;
    std::vector<size_t> offsets;
    const std::vector<uint8_t> gif = ThreeFrames(offsets);
    // Around the fixed parts: after the 6-byte signature, one byte short of the 13-byte header and
    // at its end, inside the colour table, and one byte before, at and after the table's end at
    // 781.
    std::vector<size_t> lengths = {0, 1, 6, 12, 13, 400, 780, 781, 782, gif.size() - 1};
    for (size_t offset : offsets) {
        // 0 cuts at the boundary and 1 just behind a block's first byte. A control block takes 8
        // bytes, so before the second and third frames 9 cuts inside the image descriptor. Lengths
        // that repeat or reach the full size are dropped by Truncations.
        for (size_t delta : {0, 1, 9, 30})
            lengths.push_back(offset + delta);
    }
    for (const Input& input : hostile::Truncations(gif, lengths)) {
        const auto r = f.runner.RunAll(f.Write("cut.gif", input.bytes), 2, input.name, {}, false);
        // Whatever holds a whole first frame opens (the broken end is answered yes).
        if (input.bytes.size() > offsets[1]) {
            // Only info is held to success here; frame 2 may be damaged or gone, so the other
            // commands just need a clear result. A cut exactly at offsets[1] is not held to this
            // either, since the comparison is strict.
            EXPECT_EQ(r[0].exitCode, 0) << input.name << "\n" << r[0].err;
        }
    }
}

TEST(HostileGif, BitFlipsOfHandMadeAndGiflibFiles) {
    Fixture f;
    std::vector<size_t> offsets;
    const std::vector<uint8_t> sources[] = {ThreeFrames(offsets), CompressedByGiflib(f.dir)};
    for (const std::vector<uint8_t>& source : sources) {
        // Half of the flips fall in the first 800 bytes: the header, the colour table and the 19
        // bytes behind them. No exit status is expected, as a flip may or may not matter; the
        // label names the seed and bits for repeating a failure.
        for (const Input& input : hostile::BitFlips(source, 12, 800))
            f.runner.RunAll(f.Write("flipped.gif", input.bytes), 2, input.name, {}, false);
    }
}

// One file with the expected outcome of each command, kept apart because they can differ: with a
// second frame of 0 x 5, info and the save succeed while frame 2 fails.
struct SizeCase {
    const char* name;
    std::vector<uint8_t> bytes;
    int frame;        // the frame given to the frame command
    bool opens;       // info succeeds
    const char* info; // part of info's output, or the message when it fails
    int frameExit;
    int saveExit;
};

std::vector<SizeCase> SizeCases() {
    ImageBlock zero = Counting(0, 0);
    ImageBlock flat = Counting(0, 5);
    ImageBlock hugeFrame; // descriptor only: the data is a few codes
    // 65535 x 65535 is about 4.29 billion pixels, so the frame goes through ImageWithData with a
    // few bytes instead of a filled pixel list.
    hugeFrame.width = hugeFrame.height = 65535;
    std::vector<SizeCase> cases = {
        {"screen of 65535 x 65535", GifBuilder().Screen(65535, 65535).Image(Counting(1, 1)).Trailer().Data(),
         1, false, "cannot open the file as a gif document", 1, 1},
        {"frame of 65535 x 65535",
         GifBuilder()
             .Screen(4, 4)
             .ImageWithData(hugeFrame, gif_test::SubBlocks({0x00, 0x01}))
             .Trailer()
             .Data(),
         1, false, "cannot open the file as a gif document", 1, 1},
        {"screen of 16384 x 16384, frame of 1 x 1",
         GifBuilder().Screen(16384, 16384).Image(Counting(1, 1)).Trailer().Data(), 1, true,
         "width: 16384\nheight: 16384\n", 0, 0},
        {"screen of 0 x 0, frame of 3 x 2", GifBuilder().Screen(0, 0).Image(Counting(3, 2)).Trailer().Data(),
         1, true, "width: 0\nheight: 0\n", 0, 0},
        {"first frame of 0 x 0", GifBuilder().Screen(4, 4).Image(zero).Image(Counting(4, 4)).Trailer().Data(),
         1, false, "cannot open the file as a gif document", 1, 1},
        {"second frame of 0 x 5 (the first is kept)",
         GifBuilder().Screen(4, 4).Image(Counting(4, 4)).Image(flat).Trailer().Data(), 2, true, "frames: 2\n",
         1, 0},
        {"frame far off the screen",
         GifBuilder().Screen(4, 4).Image(Counting(2, 2, 65000, 65000)).Trailer().Data(), 1, true,
         "frames: 1\n", 0, 0},
        {"frame of 300 x 200 over a 4 x 4 screen",
         GifBuilder().Screen(4, 4).Image(Counting(300, 200)).Trailer().Data(), 1, true, "width: 4\n", 0, 0},
        {"16-colour global table", GifBuilder().Screen(4, 4, 0xF3).Image(Counting(4, 4)).Trailer().Data(), 1,
         false, "256色以外のGIFファイルはサポートされていません。", 1, 1},
    };
    return cases;
}

TEST(HostileGif, OversizedAndZeroSizedPictures) {
    for (const SizeCase& c : SizeCases()) {
        Fixture f;
        const auto r = f.runner.RunAll(f.Write("size.gif", c.bytes), c.frame, c.name);
        EXPECT_EQ(r[0].exitCode, c.opens ? 0 : 1) << c.name << "\n" << r[0].err;
        EXPECT_NE((c.opens ? r[0].out : r[0].err).find(c.info), std::string::npos) << c.name << "\n"
                                                                                   << r[0].out << r[0].err;
        // Status 0 also means a BMP of positive width and height, as the runner checks, so even
        // the 0 x 0 screen must yield a real picture.
        EXPECT_EQ(r[1].exitCode, c.frameExit) << c.name << "\n" << r[1].err;
        EXPECT_EQ(r[2].exitCode, c.saveExit) << c.name << "\n" << r[2].err;
    }
}

TEST(HostileGif, FrameWithoutPixelsSavesThePictureBeforeIt) {
    Fixture f;
    const std::string path = f.Write(
        "flat.gif", GifBuilder().Screen(4, 4).Image(Counting(4, 4)).Image(Counting(0, 5)).Trailer().Data());
    const auto frame = f.runner.Run("frame " + Quote(path) + " 2 " + Quote(f.dir.File("out/f.bmp")),
                                    f.dir.File("out/f.bmp"), "frame 2");
    EXPECT_EQ(frame.exitCode, 1);
    EXPECT_NE(frame.err.find("frame 2 cannot be loaded"), std::string::npos) << frame.err;

    // Outside the out folder, which the runner empties after each command, so that the file is
    // still there for giflib.
    const std::string out = f.dir.File("saved.gif");
    const auto save = hostile::RunCli("save " + Quote(path) + " " + Quote(out));
    ASSERT_EQ(save.exitCode, 0) << save.err;
    const testing_support::GiflibFile gif = testing_support::ReadWithGiflib(out);
    ASSERT_TRUE(gif.ok) << gif.error;
    ASSERT_EQ(gif.frames.size(), 2u);
    // The frame without pixels keeps its place in the output and repeats the picture before it.
    EXPECT_EQ(gif.frames[1].pixels, gif.frames[0].pixels);
}

TEST(HostileGif, MoreThan1024FramesAndTheTableEnd) {
    Fixture f;
    GifBuilder gif;
    gif.Screen(2, 2);
    for (int i = 0; i < 1030; ++i)
        gif.Control(0x04, 1).Image(Counting(1, 1));
    const std::string path = f.Write("many.gif", gif.Trailer().Data());
    const auto info = f.runner.Run("info " + Quote(path), {}, "info");
    // The 6 frames past 1024 are dropped without failing the command. InfoValue gives -1 when the
    // line is missing, so this also catches a failed info.
    EXPECT_EQ(hostile::InfoValue(info.out, "frames"), 1024) << info.out << info.err;
    const std::string out = f.dir.File("out/f.bmp");
    EXPECT_EQ(f.runner.Run("frame " + Quote(path) + " 1024 " + Quote(out), out, "frame 1024").exitCode, 0);
    const auto beyond = f.runner.Run("frame " + Quote(path) + " 1025 " + Quote(out), out, "frame 1025");
    EXPECT_EQ(beyond.exitCode, 1);
    EXPECT_NE(beyond.err.find("does not exist"), std::string::npos) << beyond.err;
}

TEST(HostileGif, EmptyFileFolderAndNamesWithSpacesAndJapanese) {
    Fixture f;
    std::vector<size_t> offsets;
    const std::vector<uint8_t> gif = ThreeFrames(offsets);
    std::filesystem::create_directory(f.dir.File("folder.gif"));
    const struct {
        std::string path;
        bool opens;
    } cases[] = {
        {f.Write("empty.gif", {}), false},      {f.dir.File("folder.gif"), false},
        {f.dir.File("missing.gif"), false},     {f.Write("夕焼け の 空 1.gif", gif), true},
        {f.Write("UPPER CASE.GIF", gif), true},
    };
    for (const auto& c : cases) {
        // Frame 3 is the last one of ThreeFrames, so on the files that open, all four commands
        // have to succeed.
        const auto r = f.runner.RunAll(c.path, 3, c.path);
        EXPECT_EQ(r[0].exitCode, c.opens ? 0 : 1) << c.path << "\n" << r[0].err;
        for (const auto& result : r)
            EXPECT_EQ(result.exitCode, c.opens ? 0 : 1) << c.path << "\n" << result.err;
        if (!c.opens) {
            EXPECT_NE(r[0].err.find("cannot open the file as a gif document"), std::string::npos) << r[0].err;
        }
    }
}

// A frame whose scaled rectangle needs more than 16 bits.
TEST(HostileGif, ScaledFrameBeyondSixteenBitsIsNotWrittenTruncated) {
    Fixture f;
    const std::string path =
        f.Write("wide.gif", GifBuilder().Screen(4, 4).Image(Counting(65535, 1)).Trailer().Data());
    const std::string out = f.dir.File("saved.gif");
    const auto r = hostile::RunCli("save " + Quote(path) + " " + Quote(out) + " --zoom 200");
    // Both outcomes are accepted: a refusal that leaves no file, or a correctly clipped frame.
    ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.err;
    if (r.exitCode == 1) {
        EXPECT_FALSE(std::filesystem::exists(out));
        return;
    }
    // Written, the frame must be what its descriptor says: clipped to the 8 x 8 output screen.
    const testing_support::GiflibFile gif = testing_support::ReadWithGiflib(out);
    ASSERT_TRUE(gif.ok) << gif.error;
    ASSERT_EQ(gif.frames.size(), 1u);
    // The doubled width is 131070; kept to its low 16 bits it would read 65534 and exceed the
    // screen width here.
    EXPECT_LE(gif.frames[0].left + gif.frames[0].width, gif.screenWidth);
}

// The file opens and its first frame saves on its own; the second frame, wider than the screen,
// scales past 65535 pixels, so the save of both fails at it, on one thread or on several, and the
// runner finds the output folder empty.
TEST(HostileGif, SaveThatFailsForOneFrameWritesNoFile) {
    Fixture f;
    const std::string path = f.Write(
        "mixed.gif", GifBuilder().Screen(4, 4).Image(Counting(1, 1)).Image(Counting(8, 1)).Trailer().Data());
    const std::string out = f.dir.File("out/mixed.gif");
    // The 4-pixel screen becomes 65535 wide, a factor of 16383.75: the first frame grows to about
    // 16384 pixels, the second, 8 wide, to 131070.
    const std::string save = "save " + Quote(path) + " " + Quote(out) + " --size 65535x1";
    // Shows that the output size itself is accepted, so the failures below come from the second
    // frame.
    const auto first = f.runner.Run(save + " --frames 1-1", out, "the first frame alone");
    ASSERT_EQ(first.exitCode, 0) << first.err;
    for (const char* threads : {"1", "4"}) {
        const auto r = f.runner.Run(save + " --threads " + threads, out, std::string("threads ") + threads);
        EXPECT_EQ(r.exitCode, 1) << threads << "\n" << r.err;
        EXPECT_NE(r.err.find("too large for a GIF"), std::string::npos) << r.err;
    }
}

} // namespace
