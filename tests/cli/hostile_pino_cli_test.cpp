/*
 * Runs the command-line program on picture scripts with awkward names, damaged text or unusable
 * frame files, and checks exit codes, messages and the picture a frame shows. Each frame file is a
 * flat BMP of a single index, so the first pixel byte of a saved frame tells which file was drawn.
 * A test sets up a temporary folder with the frame files, replaces or adds files where its case
 * needs it, writes the script beside them and then runs the commands. The expected numbers 11, 22
 * and 33 come from the files the folder is filled with.
 */
#include "hostile_cli_support.h"
#include "output/BmpOutput.h"

#include <gtest/gtest.h>

#include <functional>

using hostile::CommandRunner;
using hostile::Input;
using testing_support::Quote;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace fs = std::filesystem;

namespace {

// A 6 x 4 picture of one index.
std::vector<uint8_t> FlatBmp(uint8_t value, int width = 6, int height = 4, int bits = 8) {
    BitmapInfo256 info;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biBitCount = uint16_t(bits);
    // Fills in biSizeImage, which sizes the pixel buffer below, so it has to run first. Rows are
    // padded to 4 bytes: 6 x 4 at 8 bits gives 8 x 4 = 32 bytes, and 3 x 3 at 24 bits gives 12 x 3
    // = 36.
    EXPECT_TRUE(ComputeSizeImage(info.bmiHeader));
    for (int i = 0; i < 256; ++i)
        info.bmiColors[i] = RgbQuad{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 0};
    std::vector<uint8_t> pixels(info.bmiHeader.biSizeImage, value);
    TempDir dir;
    EXPECT_TRUE(WritePictureAsBmp(dir.File("p.bmp"), info, pixels.data()));
    // The bytes are read before dir goes out of scope and takes the file with it.
    return ReadFileBytes(dir.File("p.bmp"));
}

// The first pixel byte of a BMP file: which flat picture it shows.
int FirstPixel(const std::string& path) {
    const std::vector<uint8_t> bmp = ReadFileBytes(path);
    // Too short for the two BMP headers. No pixel byte can be -1, so such a file fails every
    // comparison with an expected picture.
    if (bmp.size() < 54)
        return -1;
    // Bytes 10 to 13 hold the offset of the pixels, which depends on the palette: 54 + 1024 = 1078
    // with 256 colours.
    const size_t bits = GetLE32(&bmp[10]);
    return bits < bmp.size() ? bmp[bits] : -1;
}

// A script in a folder whose name has spaces and Japanese characters, its frame files named in
// CP932, with a backslash and another letter case: START a.bmp (11), SHOW 画像.bmp (22), PLAY
// 音.wav, SHOW sub\b.bmp (33), GOTO back to the second command.
const std::string kScript = "10 START a.bmp 100\r\n"
                            "20 SHOW \x89\xe6\x91\x9c.bmp 100\r\n" // 画像.bmp
                            "30 PLAY \x89\xb9.wav\r\n"             // 音.wav
                            "40 SHOW sub\\b.bmp 100\r\n"
                            "50 GOTO 20\r\n";

// A fresh folder with a whole set of frame files for kScript. dir must stay the first member:
// folder and runner are initialised from its path, and it is destroyed after them.
struct ScriptFolder {
    TempDir dir;
    fs::path folder = dir.Path() / "スクリプト フォルダ";
    CommandRunner runner{dir.Path() / "out"};

    ScriptFolder() {
        fs::create_directories(folder / "sub");
        WriteFileBytes(File("a.bmp"), FlatBmp(11));
        WriteFileBytes(File("画像.bmp"), FlatBmp(22));
        // The script asks for sub\b.bmp, so on a case-sensitive file system frame 4 is found only
        // if both the separator and the letter case are adapted.
        WriteFileBytes(File("sub/B.BMP"), FlatBmp(33));
        WriteFileBytes(File("音.wav"), {'R', 'I', 'F', 'F'});
    }
    std::string File(const std::string& name) const { return (folder / name).string(); }
    // Writes the bytes unchanged, with no conversion from CP932. The name is fixed, so a second
    // call replaces the script of the first.
    std::string Script(const std::string& text) const {
        const std::string path = File("ピノ 1.txt");
        WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
        return path;
    }
};

TEST(HostilePino, JapaneseNamesInCp932AreFoundFromAFolderWithSpaces) {
    ScriptFolder f;
    const std::string script = f.Script(kScript);
    const auto info = f.runner.Run("info " + Quote(script), {}, "info");
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_EQ(hostile::InfoValue(info.out, "frames"), 4) << info.out;
    // Counted from zero: GOTO 20 leads to the second command, index 1. The GOTO itself is not
    // among the four frames.
    EXPECT_EQ(hostile::InfoValue(info.out, "loop-frame"), 1) << info.out;
    // Frame 3 plays the sound: positioned there in one step, it shows the picture of the frame before.
    for (const auto& [frame, shown] :
         {std::pair{1, 11}, std::pair{2, 22}, std::pair{3, 22}, std::pair{4, 33}}) {
        const std::string out = f.dir.File("frame.bmp");
        const auto r =
            hostile::RunCli("frame " + Quote(script) + " " + std::to_string(frame) + " " + Quote(out));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(FirstPixel(out), shown) << frame;
    }
    f.runner.RunAll(script, 4, "whole script");
}

// In CP932 the second byte of 表 and of ソ is 0x5C, the backslash: it is no folder separator.
TEST(HostilePino, Cp932TrailBytesThatAreBackslashes) {
    ScriptFolder f;
    WriteFileBytes(f.File("表.bmp"), FlatBmp(66));
    WriteFileBytes(f.File("ソ.bmp"), FlatBmp(77));
    // Taking 0x5C for a separator would split the first name into a folder \x95 and a file .bmp,
    // and neither picture would be found.
    const std::string script = f.Script("10 START \x95\x5c.bmp 100\n20 SHOW \x83\x5c.bmp 100\n");
    for (const auto& [frame, shown] : {std::pair{1, 66}, std::pair{2, 77}}) {
        const std::string out = f.dir.File("frame.bmp");
        const auto r =
            hostile::RunCli("frame " + Quote(script) + " " + std::to_string(frame) + " " + Quote(out));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(FirstPixel(out), shown) << frame;
    }
}

TEST(HostilePino, ScriptTextCutAndBitFlipped) {
    ScriptFolder f;
    const std::vector<uint8_t> text(kScript.begin(), kScript.end());
    // The first line is 20 bytes long, so 18, 19 and 20 fall before its CR, between CR and LF, and
    // after both. 30 falls between the two characters of the CP932 name, which starts at 28.
    std::vector<Input> inputs =
        hostile::Truncations(text, {0, 1, 2, 3, 8, 9, 18, 19, 20, 24, 30, 40, 60, 75});
    for (Input& input : hostile::BitFlips(text, 10, text.size()))
        inputs.push_back(std::move(input));
    // No exit code is compared here, as a damaged script may still be a readable one. Building the
    // string from a range keeps zero bytes, such as a space (0x20) with its one set bit flipped.
    for (const Input& input : inputs)
        f.runner.RunAll(f.Script(std::string(input.bytes.begin(), input.bytes.end())), 2, input.name, {},
                        false);
}

// One way to spoil a frame file, tried once on the file of frame 2 and once on that of frame 1. A
// secondShows of 11 means the picture of frame 1 stayed; 44 means pixels of the hostile file were
// drawn.
struct FrameFileCase {
    const char* name;
    std::function<void(const std::string&)> make; // replaces the frame file at the path
    int secondShows; // first pixel of frame 2 when the second file is the hostile one
    bool firstOpens; // the script still opens when the first file is the hostile one
};

std::vector<FrameFileCase> FrameFileCases() {
    const std::vector<uint8_t> whole = FlatBmp(44);
    // The content is captured by value because the returned function is called after this one has
    // ended.
    auto bytes = [](std::vector<uint8_t> content) {
        return [content](const std::string& path) { WriteFileBytes(path, content); };
    };
    std::vector<uint8_t> huge = whole;
    // Low halves of the little-endian width and height; the high halves are already zero, as the
    // picture is 6 x 4. The file keeps its 32 pixel bytes.
    huge[18] = huge[19] = huge[22] = huge[23] = 0xFF; // 65535 x 65535
    return {
        {"missing", [](const std::string& path) { fs::remove(path); }, 11, false},
        {"a folder",
         [](const std::string& path) {
             // The whole frame file is already there, and a folder cannot be created over it.
             fs::remove(path);
             fs::create_directory(path);
         },
         11, false},
        {"empty", bytes({}), 11, false},
        {"cut in the header", bytes(std::vector<uint8_t>(whole.begin(), whole.begin() + 30)), 11, false},
        {"cut in the pixels", bytes(std::vector<uint8_t>(whole.begin(), whole.begin() + 54 + 1024 + 5)), 44,
         false},
        {"claims 65535 x 65535", bytes(huge), 44, false},
        {"24 bits of 3 x 3 (shorter than the first file's pixel offset)", bytes(FlatBmp(55, 3, 3, 24)), 11,
         true},
        {"a GIF", bytes({'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0xF7, 0, 0}), 11, false},
    };
}

TEST(HostilePino, FrameFilesThatAreNoPictureKeepThePictureOrRefuseTheScript) {
    for (const FrameFileCase& c : FrameFileCases()) {
        {
            // Each half has a folder of its own, so only one frame file is spoiled at a time.
            ScriptFolder f;
            c.make(f.File("画像.bmp"));
            const std::string script = f.Script(kScript);
            const auto r = f.runner.RunAll(script, 2, std::string("second file ") + c.name);
            // An unusable second file does not stop the script: all commands succeed, and only the
            // picture shown differs.
            for (const auto& result : r)
                EXPECT_EQ(result.exitCode, 0) << c.name << "\n" << result.err;
            const std::string out = f.dir.File("frame.bmp");
            ASSERT_EQ(hostile::RunCli("frame " + Quote(script) + " 2 " + Quote(out)).exitCode, 0) << c.name;
            EXPECT_EQ(FirstPixel(out), c.secondShows) << c.name;
        }
        {
            ScriptFolder f;
            c.make(f.File("a.bmp"));
            const auto r = f.runner.RunAll(f.Script(kScript), 2, std::string("first file ") + c.name);
            for (const auto& result : r)
                EXPECT_EQ(result.exitCode, c.firstOpens ? 0 : 1) << c.name << "\n" << result.err;
            if (!c.firstOpens) {
                EXPECT_NE(r[0].err.find("cannot open the file as a script document"), std::string::npos)
                    << r[0].err;
            }
        }
    }
}

TEST(HostilePino, EmptyFolderAndScriptsWithoutAPicture) {
    ScriptFolder f;
    fs::create_directory(f.File("folder.txt"));
    const std::string empty = f.File("empty.txt");
    WriteFileBytes(empty, {});
    const std::string remarks = f.File("remarks.txt");
    // A readable script, but neither command names a picture, so it is refused just like the empty
    // file.
    const std::string text = "10 REM \x82\xa0\x82\xa2 only remarks\n20 END\n";
    WriteFileBytes(remarks, std::vector<uint8_t>(text.begin(), text.end()));
    // missing.txt is never created. All four paths must end in the same message.
    for (const std::string& path : {empty, f.File("folder.txt"), remarks, f.File("missing.txt")}) {
        const auto r = f.runner.RunAll(path, 1, path);
        for (const auto& result : r)
            EXPECT_EQ(result.exitCode, 1) << path << "\n" << result.err;
        EXPECT_NE(r[0].err.find("cannot open the file as a script document"), std::string::npos) << r[0].err;
    }
}

} // namespace
