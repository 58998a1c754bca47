/*
 * Exports a picture script through the save command, appends to the result, and checks the script
 * text and the pictures written with it. The inputs lie in one folder and the targets in another,
 * and the shell changes to their parent first, so the relative paths on the command line are
 * resolved from there. The steps build on each other: the append needs the script and pictures
 * that the first save left.
 */
#include "output/BmpOutput.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

using testing_support::Quote;
using testing_support::ReadFileBytes;
using testing_support::RunCommand;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

// One index fills the whole picture, so a single pixel byte tells which source a written file came
// from.
void WriteFlatBmp(const std::string& path, uint8_t index) {
    BitmapInfo256 info;
    info.bmiHeader.biWidth = 4;
    info.bmiHeader.biHeight = 2;
    ASSERT_TRUE(ComputeSizeImage(info.bmiHeader));
    for (int i = 0; i < 256; ++i)
        info.bmiColors[i] = RgbQuad{uint8_t(i), uint8_t(i / 2), uint8_t(255 - i), 0};
    // biSizeImage is only usable here because ComputeSizeImage has run before.
    const std::vector<uint8_t> bits(info.bmiHeader.biSizeImage, index);
    ASSERT_TRUE(WritePictureAsBmp(path, info, bits.data()));
}

// Keeps the bytes as they are, so the comparisons also check the CR LF line ends.
std::string TextOf(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// The script export through the save command: paths relative to where the command runs, not to
// the folder of the script it opens.
TEST(PinoSaveCli, ScriptTypeWritesAndAppendsBesideTheTarget) {
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "src");
    std::filesystem::create_directories(dir.Path() / "out");
    WriteFlatBmp(dir.File("src/a.bmp"), 10);
    WriteFlatBmp(dir.File("src/b.bmp"), 20);
    const std::string script = "10 START a.bmp 100\r\n20 REM x\r\n30 SHOW b.bmp 100\r\n40 GOTO 20\r\n";
    WriteFileBytes(dir.File("src/walk.txt"), std::vector<uint8_t>(script.begin(), script.end()));
    const std::string cd = "cd " + Quote(dir.Path().string()) + " && " + Quote(TARVO_CLI_PATH);

    auto r = RunCommand(cd + " save src/walk.txt out/anim.txt --interval 50");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Position 2 of the source is the REM line and still shows a.bmp, so its line names
    // walk001.BMP again. The numbers in the names are source positions, which leaves a gap at 002.
    EXPECT_EQ(TextOf(dir.File("out/anim.txt")), "10 START walk001.BMP 1000\r\n20 REM LOOP_POINT\r\n"
                                                "30 SHOW walk001.BMP 50\r\n40 SHOW walk003.BMP 50\r\n"
                                                "50 GOTO 20\r\n60 END\r\n");
    // 1078 is the first pixel byte after 14 + 40 header bytes and 256 palette entries of 4 bytes;
    // 20 is the index of b.bmp.
    EXPECT_EQ(ReadFileBytes(dir.File("out/walk003.BMP")).at(1078), 20);
    EXPECT_FALSE(std::filesystem::exists(dir.File("out/walk002.BMP")));

    r = RunCommand(cd + " save src/walk.txt out/anim.txt --type script --append --frames 3-3");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The old GOTO and END give way to the one appended picture, and new ones follow it with GOTO
    // still aimed at 20. Without --interval the line gets 100.
    EXPECT_EQ(TextOf(dir.File("out/anim.txt")), "10 START walk001.BMP 1000\r\n20 REM LOOP_POINT\r\n"
                                                "30 SHOW walk001.BMP 50\r\n40 SHOW walk003.BMP 50\r\n"
                                                "60 SHOW walk003.BMP 100\r\n70 GOTO 20\r\n80 END\r\n");

    // A BMP document has no script export; nothing is written.
    r = RunCommand(cd + " save src/a.bmp out/pic.txt");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.File("out/pic.txt")));
}

} // namespace
