// Single pictures written by tarvo-cli save (full-colour and 256-colour BMP files), the refusals
// and the usage errors of the save command.

#include "save_cli_support.h"

#include <gtest/gtest.h>

using namespace save_test;
using testing_support::ReadFileBytes;
using testing_support::ReadWithGiflib;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

// Gives each test its own folder with a 40 x 30 animation of 3 frames and a 36 x 20 full-colour
// picture. The animation is also read with giflib, so that expected pixels do not come from the
// program under test.
class BmpSave : public ::testing::Test {
protected:
    // A fatal failure here makes the framework skip the test body, so tests can rely on
    // source.frames being filled.
    void SetUp() override {
        MakeGifWithFfmpeg(gif, 40, 30, 3);
        source = ReadWithGiflib(gif);
        ASSERT_TRUE(source.ok);
        const auto r = RunCommand(
            "ffmpeg -v error -y -f lavfi -i testsrc2=size=36x20 -frames:v 1 -pix_fmt bgr24 " + Quote(bmp));
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    // The options go into the command unquoted so that the shell splits them into words; an empty
    // string adds none.
    testing_support::CommandResult Save(const std::string& in, const std::string& out,
                                        const std::string& options) {
        return RunCommand(Cli("save " + Quote(in) + " " + Quote(out) + " " + options));
    }

    // Members are initialised in order of declaration, and the two paths below are built from this
    // folder, so it must stay above them.
    TempDir dir;
    std::string gif = dir.File("anim.gif");
    std::string bmp = dir.File("picture.bmp");
    testing_support::GiflibFile source;
};

TEST_F(BmpSave, FullColourIsTheScaledFrameWithTheDrawnEffects) {
    // Without --current the first frame is the one saved, so it serves as the source of all cases.
    const Rgb frame = RgbOfFrame(source.frames[0]);
    struct Case {
        std::string options;
        int width, height;
        Look look;
    };
    for (const Case& c :
         {Case{"--zoom 150", 60, 45, Look{}}, Case{"--size 13x7 --invert", 13, 7, Look{{}, true, false}},
          Case{"--zoom 200 --glass --invert", 80, 60, Look{{}, true, true}}}) {
        const std::string out = dir.File("full.bmp");
        const auto r = Save(gif, out, c.options);
        ASSERT_EQ(r.exitCode, 0) << c.options << ": " << r.err;
        const auto bytes = ReadFileBytes(out);
        ASSERT_GE(bytes.size(), 54u);
        EXPECT_EQ(bytes[28], 24) << c.options;
        // Rows are padded to multiples of 4 bytes. At 13 x 7 a row has 39 bytes of pixels: (24 *
        // 13 + 31) / 32 * 4 = 40, so the file is 54 + 280 = 334 bytes.
        EXPECT_EQ(bytes.size(), 54u + size_t((24 * c.width + 31) / 32 * 4 * c.height));
        // Full colour: every pixel is the source colour, no palette in between.
        Rgb expected{c.width, c.height, std::vector<uint8_t>(size_t(c.width * c.height * 3))};
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                // The glass effect displaces positions in the scaled picture, so it is applied
                // before the position is mapped back to the source.
                const int gx = c.look.glass ? GlassFrom(x, c.width) : x,
                          gy = c.look.glass ? GlassFrom(y, c.height) : y;
                // Scaling takes one source pixel by integer division, without blending: at width
                // 13, x = 12 reads column 12 * 40 / 13 = 36. The exclusive or turns each channel v
                // into 255 - v.
                const uint32_t v =
                    frame.At(gx * 40 / c.width, gy * 30 / c.height) ^ (c.look.invert ? 0xFFFFFFu : 0);
                uint8_t* p = &expected.data[size_t(y * c.width + x) * 3];
                p[0] = uint8_t(v >> 16);
                p[1] = uint8_t(v >> 8);
                p[2] = uint8_t(v);
            }
        std::string first;
        EXPECT_EQ(Mismatches(DecodedByImageMagick(out, c.width, c.height), expected, first), 0)
            << c.options << ": " << first;
    }
}

TEST_F(BmpSave, PaletteBmpIsTheMappedPictureWithTheWrittenPalette) {
    const Rgb picture = DecodedByImageMagick(bmp, 36, 20);
    struct Case {
        std::string options;
        int width, height;
        std::vector<RgbQuad> palette;
        Look look;
    };
    for (const Case& c :
         {Case{"--type bmp8", 36, 20, StandardPalette(), Look{}},
          Case{"--type bmp8 --palette mono --zoom 50 --adjust 10,20,-30 --invert", 18, 10, MonoPalette(),
               Look{{10, 20, -30}, true, false}},
          Case{"--type bmp8 --size 100x100 --glass", 100, 100, StandardPalette(), Look{{}, false, true}}}) {
        const std::string out = dir.File("p.bmp");
        const auto r = Save(bmp, out, c.options);
        ASSERT_EQ(r.exitCode, 0) << c.options << ": " << r.err;
        const auto bytes = ReadFileBytes(out);
        // The headers and a palette of 256 entries of 4 bytes make 14 + 40 + 1024 = 1078. All
        // cases write the same file, and the second, 1078 + 20 * 10 = 1278 bytes, is shorter than
        // the first with 1798, so leftover bytes would show.
        ASSERT_EQ(bytes.size(), 1078u + size_t((c.width + 3) / 4 * 4 * c.height)) << c.options;
        EXPECT_EQ(bytes[28], 8);
        std::string first;
        EXPECT_EQ(Mismatches(DecodedByImageMagick(out, c.width, c.height),
                             Expected(picture, c.width, c.height, c.palette, c.look), first),
                  0)
            << c.options << ": " << first;
    }
    // The last case remains on disk: 1078 + 100 * 100.
    EXPECT_EQ(ReadFileBytes(dir.File("p.bmp")).size(), 11078u);
}

TEST_F(BmpSave, TinyFullColourFileHasPaddedRows) {
    const std::string out = dir.File("tiny.bmp");
    const auto r = Save(bmp, out, "--size 3x2");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto bytes = ReadFileBytes(out);
    // Three pixels take 9 bytes, padded to 12; two such rows behind 54 bytes of headers make 78.
    ASSERT_EQ(bytes.size(), 78u);
    EXPECT_EQ(bytes[10], 54);
    // The padding is the last 3 bytes of each row, at 63 to 65 and 75 to 77, and must be zero.
    for (size_t row = 0; row < 2; ++row)
        for (size_t b = 9; b < 12; ++b)
            EXPECT_EQ(bytes[54 + row * 12 + b], 0);
}

TEST_F(BmpSave, TheDocumentsOwnFileIsRefusedForEveryType) {
    const auto before = ReadFileBytes(gif);
    for (const std::string type : {"gif", "bmp", "bmp8"}) {
        // The second path names the same file with an extra "." in it, so comparing the two names
        // as plain text would not notice.
        for (const std::string& target : {gif, (dir.Path() / "." / "anim.gif").string()}) {
            const auto r = Save(gif, target, "--type " + type);
            EXPECT_EQ(r.exitCode, 1) << type;
            EXPECT_NE(r.err.find(
                          "読み出しファイル名と書き込みファイル名が同じです。ファイル名を変更してください。"),
                      std::string::npos)
                << r.err;
        }
    }
    // A refusal must come before the target is opened for writing, or the document would already
    // be damaged.
    EXPECT_EQ(ReadFileBytes(gif), before);
}

TEST_F(BmpSave, ExistingTargetsAreReplacedUnlessAppending) {
    const std::string out = dir.File("old.bmp");
    // Three bytes are no valid picture, so the save succeeds only if it does not depend on the old
    // content.
    WriteFileBytes(out, {1, 2, 3});
    ASSERT_EQ(Save(bmp, out, "").exitCode, 0);
    EXPECT_EQ(ReadFileBytes(out)[28], 24);
    const std::string anim = dir.File("old.gif");
    WriteFileBytes(anim, {1, 2, 3});
    ASSERT_EQ(Save(gif, anim, "--frames current").exitCode, 0);
    // The animation has 3 frames; a single one shows that --frames current was followed and
    // nothing was appended.
    EXPECT_EQ(ReadWithGiflib(anim).frames.size(), 1u);
}

TEST_F(BmpSave, UsageErrorsExitTwoAndWriteNothing) {
    const std::string out = dir.File("never.gif");
    const std::vector<std::string> usages = {
        "",
        "--zoom 120",
        "--size 10",
        "--size 70000x5",
        "--palette optimal:17",
        "--palette best",
        "--adjust 256,0,0",
        "--adjust 1,2",
        "--frames 3",
        "--interval -10",
        "--transparent 256",
        "--type png",
        "--fast",
        "--interval",
        "--type bmp --append",
    };
    for (const std::string& options : usages) {
        // With a surplus word even the empty entry is a usage error, so all entries exit with 2
        // here.
        const auto r = Save(gif, out, options + " extra");
        EXPECT_EQ(r.exitCode, 2) << options;
        const auto plain = Save(gif, out, options);
        // Without the surplus word the empty entry is an ordinary save and must succeed, which
        // shows that the 2 above came from the extra word.
        EXPECT_EQ(plain.exitCode, options.empty() ? 0 : 2) << options << ": " << plain.err;
        if (!options.empty()) {
            EXPECT_NE(plain.err.find("--help' for more"), std::string::npos) << options;
        }
        // The successful save leaves a file that the next entries should not find; removing one
        // that is absent is no error.
        std::filesystem::remove(out);
    }
    // With neither --type nor an extension, the kind of file to write is unknown.
    EXPECT_EQ(Save(gif, dir.File("no-extension"), "").exitCode, 2);
    EXPECT_EQ(RunCommand(Cli("save " + Quote(gif))).exitCode, 2);
    EXPECT_EQ(RunCommand(Cli("save --help")).exitCode, 0);
}

TEST_F(BmpSave, FilesThatCannotBeOpenedOrWrittenExitOne) {
    EXPECT_EQ(Save(dir.File("absent.gif"), dir.File("out.gif"), "").exitCode, 1);
    // The option is well formed and turns out wrong only once the document is open, so the exit
    // code is 1 and not 2.
    EXPECT_EQ(Save(gif, dir.File("out.gif"), "--current 4").exitCode, 1) << "there are 3 frames";
    for (const std::string type : {"gif", "bmp", "bmp8"}) {
        // The explicit type keeps the unknown extension from being a usage error, so the missing
        // folder is what fails.
        const auto r = Save(gif, dir.File("no/folder/out.x"), "--type " + type);
        EXPECT_EQ(r.exitCode, 1) << type;
        EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
    }
    // The target is a folder, which cannot be read as a GIF to append to.
    const auto unreadable = Save(gif, dir.Path().string(), "--type gif --append");
    EXPECT_EQ(unreadable.exitCode, 1);
}

} // namespace
