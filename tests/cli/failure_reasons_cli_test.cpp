/*
 * Runs tarvo-cli on inputs and targets that must fail, and checks exit code 1 and the full message
 * line: the program's name, the path concerned, what could not be done, and the reason. The
 * fixture writes a valid GIF and has the program itself turn its first frame into a BMP, so a
 * broken `frame` command stops the tests in SetUp. One test walks a table of failures; the other
 * takes write permission away from a folder, which depends on the user running it.
 */
#include "../core/documents/gif_test_files.h"
#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

// Every failure of a command names its reason on standard error, after what could not be done.

using gif_test::GifBuilder;
using gif_test::ImageBlock;
using testing_support::Cli;
using testing_support::Quote;
using testing_support::RunCommand;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

// Builds two identical 4 by 2 frames. Without the trailer both frames are still whole and only the
// end mark is missing, which makes the mildest form of a truncated file.
std::vector<uint8_t> TwoFrameGif(bool withTrailer) {
    ImageBlock image;
    image.width = 4;
    image.height = 2;
    // One value for each pixel, 4 * 2 = 8.
    image.pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    GifBuilder gif;
    gif.Screen(4, 2).Control(0x04, 10).Image(image).Control(0x04, 10).Image(image);
    if (withTrailer)
        gif.Trailer();
    return gif.Data();
}

class FailureReasons : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFileBytes(good, TwoFrameGif(true));
        const auto r = RunCommand(Cli("frame " + Quote(good) + " 1 " + Quote(goodBmp)));
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    // Returns the full path, which the cases use both in the command and in the message they
    // expect.
    std::string File(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir.File(name);
        WriteFileBytes(path, bytes);
        return path;
    }

    // Must stay declared before the two paths: members are initialised in order of declaration,
    // and both initialisers call dir.File.
    TempDir dir;
    std::string good = dir.File("good.gif");
    std::string goodBmp = dir.File("good.bmp");
};

TEST_F(FailureReasons, EachFailureNamesItsReason) {
    // A folder with a GIF's extension, so that it gets as far as being opened as a GIF document.
    const std::string folder = dir.File("folder.gif");
    std::filesystem::create_directory(folder);
    std::vector<uint8_t> cutBmp = testing_support::ReadFileBytes(goodBmp);
    // The header stays whole and still promises full rows, but the last row is now four bytes
    // short.
    cutBmp.resize(cutBmp.size() - 4);
    const std::string truncatedGif = File("cut.gif", TwoFrameGif(false));
    // The extension decides which kind of document the message names: plain text called .gif is
    // reported as a bad GIF, and text called .bmp as a bad BMP.
    const std::string notGif =
        File("text.gif", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '\n'});
    // 80 bytes are more than the 54 of the BMP headers, so the file is refused for its content and
    // not for being short.
    const std::string notBmp = File("text.bmp", std::vector<uint8_t>(80, 'x'));
    const std::string cut = File("cut.bmp", cutBmp);
    const std::string notMovie = File("text.avi", std::vector<uint8_t>(600, 'x'));
    // Spells `10 WAIT`. The 10 is the number written in the script, and the message repeats it,
    // although this is the first line of the file.
    const std::string badScript = File("bad.txt", {'1', '0', ' ', 'W', 'A', 'I', 'T', '\n'});
    // Spells `10 START no.bmp 100`. No such picture is written, and the expected message gives its
    // path in the script's own folder, so a bare name is looked up there.
    const std::string noPicture = File("nopic.txt", {'1', '0', ' ', 'S', 'T', 'A', 'R', 'T', ' ', 'n',
                                                     'o', '.', 'b', 'm', 'p', ' ', '1', '0', '0', '\n'});
    // This target exists but is no GIF, so `--append` has nothing it can extend and must leave it
    // alone.
    const std::string notAGifToAddTo = File("plain.gif", std::vector<uint8_t>(20, 'x'));
    const std::string missingFolder = dir.File("no/such/folder/out.gif");
    const std::string out = dir.File("out.gif");

    struct Case {
        const char* label;
        std::string args;
        // Holds the text between the `tarvo-cli: ` prefix and the newline, both of which the loop
        // adds.
        std::string line; // the whole message line
    } cases[] = {
        {"missing file", "info " + Quote(dir.File("missing.gif")),
         dir.File("missing.gif") + ": cannot open the file as a gif document: no such file or folder"},
        {"folder as input", "info " + Quote(folder),
         folder + ": cannot open the file as a gif document: it is a folder"},
        {"not a GIF", "info " + Quote(notGif),
         notGif + ": cannot open the file as a gif document: not a GIF file"},
        {"truncated GIF, answered no", "info --no " + Quote(truncatedGif),
         truncatedGif + ": cannot open the file as a gif document: the file ends early (truncated)"},
        {"not a BMP", "info " + Quote(notBmp),
         notBmp + ": cannot open the file as a bmp document: not a BMP file"},
        {"truncated BMP", "info " + Quote(cut),
         cut + ": cannot open the file as a bmp document: the file ends before the picture's rows"},
        {"not a movie", "info " + Quote(notMovie),
         notMovie + ": cannot open the file as a movie document: not a movie container the program reads"},
        {"script command error", "info " + Quote(badScript),
         badScript + ": cannot open the file as a script document: a script command error on line 10 (WAIT)"},
        {"script picture missing", "info " + Quote(noPicture),
         noPicture + ": cannot open the file as a script document: the first picture: " + dir.File("no.bmp") +
             ": no such file"},
        {"folder as target", "frame " + Quote(good) + " 1 " + Quote(dir.Path().string()),
         dir.Path().string() + ": cannot write the file: the target is a folder"},
        {"missing folder", "save " + Quote(good) + " " + Quote(missingFolder),
         missingFolder + ": cannot write the file: cannot create a file in " + dir.File("no/such/folder") +
             ": the folder does not exist"},
        {"same file", "save " + Quote(good) + " " + Quote(good),
         good + ": 読み出しファイル名と書き込みファイル名が同じです。ファイル名を変更してください。"},
        {"append to a file that is no GIF", "save " + Quote(good) + " " + Quote(notAGifToAddTo) + " --append",
         notAGifToAddTo +
             ": 書き込みファイルがオープンできません (not a GIF file; the file is left as it was)"},
        {"script from a BMP", "save " + Quote(goodBmp) + " " + Quote(dir.File("out.txt")),
         dir.File("out.txt") + ": cannot write the file: scripts come from GIF and script documents only"},
        {"frame that does not decode",
         "frame " +
             Quote(File("empty.gif",
                        [] {
                            // Built while the table is being filled, so the file exists before any
                            // command runs. The command asks for frame 1, but the expected message
                            // is about opening: the empty frame is refused before any frame is
                            // picked.
                            ImageBlock image;
                            image.width = 0; // a frame without pixels
                            image.height = 0;
                            GifBuilder gif;
                            gif.Screen(4, 2).Image(image).Trailer();
                            return gif.Data();
                        }())) +
             " 1 " + Quote(out),
         dir.File("empty.gif") +
             ": cannot open the file as a gif document: a frame without pixels or larger than "
             "the file's frames"},
    };
    for (const Case& c : cases) {
        // Adds the label to each failure below, since the checks are the same lines for every
        // case.
        SCOPED_TRACE(c.label);
        const auto r = RunCommand(Cli(c.args));
        EXPECT_EQ(r.exitCode, 1) << r.err;
        // Other lines may stand around the message, but the newline in the match means nothing may
        // follow the reason on its line.
        EXPECT_NE(r.err.find("tarvo-cli: " + c.line + "\n"), std::string::npos) << r.err;
    }
    // Only the last case names this target; its input cannot be opened, so no output may appear.
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(FailureReasons, UnwritableFolderIsPermissionDenied) {
    // A folder inside the fixture's own, so that good.gif stays readable while only the target's
    // folder refuses new files.
    const std::string locked = dir.File("locked");
    std::filesystem::create_directory(locked);
    const std::string target = locked + "/out.bmp";
    const std::string command = Cli("frame " + Quote(good) + " 1 " + Quote(target));
    testing_support::CommandResult r;
    if (::geteuid() == 0) {
        // Root writes into read-only folders: the command runs as nobody, for whom the folder is root's.
        ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
        // Mode 0755 on the outer folder lets the other user reach the input. Clearing the groups
        // drops the rights root's groups would still give.
        r = RunCommand("/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups " + command);
    } else {
        // Mode 0500 still allows entering and listing the folder, so the failure is about creating
        // a file and not about finding the folder. No assertion stands between this and the call
        // that restores the mode, because a fatal one would return with the folder still locked.
        ASSERT_EQ(::chmod(locked.c_str(), 0500), 0);
        r = RunCommand(command);
        ::chmod(locked.c_str(), 0700);
    }
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // The line names two paths: first the target asked for, then the folder in which no file could
    // be created.
    EXPECT_NE(r.err.find("tarvo-cli: " + target + ": cannot write the file: cannot create a file in " +
                         locked + ": permission denied\n"),
              std::string::npos)
        << r.err;
}

} // namespace
