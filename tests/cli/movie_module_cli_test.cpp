/*
 * Checks when the program loads its movie module and the ffmpeg libraries, and what it reports if
 * that fails. The first test runs commands under the dynamic linker's trace and looks for library
 * names in standard error: GIF, BMP and script work must show none of ffmpeg, a movie must show
 * it. The second points the TARVO_MOVIE_MODULE variable at unusable modules, then at the real one.
 * Both use a small generated clip.
 */
#include "../core/movie/movie_clips.h"
#include "output/BmpOutput.h"

#include "CliTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing_support::Cli;
using testing_support::Quote;
using testing_support::RunCommand;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

// The dynamic linker's trace of the libraries a command loads, on its standard error.
constexpr const char* kTraceLibraries = "LD_DEBUG=libs ";

// The file names of the libraries a trace shows started.
std::vector<std::string> StartedLibraries(const std::string& trace) {
    std::vector<std::string> names;
    // The trace also names files that were merely searched for; this mark appears where a library
    // has been loaded and is being initialised.
    const std::string mark = "calling init: ";
    for (size_t at = trace.find(mark); at != std::string::npos; at = trace.find(mark, at + 1)) {
        // On a last line without a newline, `end` is npos and the length becomes huge, which
        // substr cuts to the rest of the text.
        const size_t end = trace.find('\n', at);
        const std::string path = trace.substr(at + mark.size(), end - at - mark.size());
        // Without a slash, rfind gives npos, and adding 1 wraps to 0, so the whole name is kept.
        names.push_back(path.substr(path.rfind('/') + 1));
    }
    return names;
}

// Comparing beginnings leaves version suffixes out of it: "libc.so" matches libc.so.6.
bool Started(const std::string& trace, const std::string& prefix) {
    for (const std::string& name : StartedLibraries(trace))
        if (name.starts_with(prefix))
            return true;
    return false;
}

// Two prefixes cover the family, such as libavcodec and libavformat, libswscale and libswresample.
bool LoadsFfmpeg(const std::string& trace) {
    return Started(trace, "libav") || Started(trace, "libsw");
}

std::string Clip() {
    std::string error;
    const std::string path =
        movie_clips::MakeClip({"module.mp4", "10", 10, "-c:v libx264 -pix_fmt yuv420p"}, &error);
    EXPECT_FALSE(path.empty()) << error;
    return path;
}

// A folder with a BMP, a GIF made from it and a script showing it.
struct Files {
    TempDir dir;
    // EXPECT is used throughout because the fatal ASSERT macros return from the function in a way
    // a constructor does not allow.
    Files() {
        BitmapInfo256 info;
        info.bmiHeader.biWidth = 8;
        info.bmiHeader.biHeight = 6;
        EXPECT_TRUE(ComputeSizeImage(info.bmiHeader));
        for (int i = 0; i < 256; ++i)
            info.bmiColors[i] = RgbQuad{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 0};
        std::vector<uint8_t> bits(size_t(DibRowBytes(8, 8)) * 6);
        // 7 is odd, so the 48 pixels get 48 different palette indexes although the product wraps:
        // pixel 47 gives 329, stored as 73.
        for (size_t i = 0; i < bits.size(); ++i)
            bits[i] = uint8_t(i * 7);
        EXPECT_TRUE(WritePictureAsBmp(dir.File("a.bmp"), info, bits.data()));
        // The GIF comes from the program under test, so a broken save already shows here.
        const auto r = RunCommand(Cli("save " + Quote(dir.File("a.bmp")) + " " + Quote(dir.File("a.gif"))));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // The script names the picture without a folder; both lie in the same one.
        const std::string script = "10 START a.bmp 100\r\n20 SHOW a.bmp 200\r\n";
        WriteFileBytes(dir.File("s.txt"), std::vector<uint8_t>(script.begin(), script.end()));
    }
};

TEST(MovieModule, GifBmpAndScriptCommandsLoadNoFfmpegAndNeedNoModule) {
    Files f;
    const std::string out = f.dir.File("out.gif");
    const std::string commands[] = {
        "info " + Quote(f.dir.File("a.gif")),
        "save " + Quote(f.dir.File("a.gif")) + " " + Quote(out),
        "info " + Quote(f.dir.File("a.bmp")),
        "save " + Quote(f.dir.File("a.bmp")) + " " + Quote(out),
        "frame " + Quote(f.dir.File("s.txt")) + " 2 " + Quote(f.dir.File("out.bmp")),
        "save " + Quote(f.dir.File("s.txt")) + " " + Quote(out),
    };
    for (const std::string& command : commands) {
        // The empty entry runs with the usual module. The other names a module that does not
        // exist, so a command that needed it would fail.
        for (const char* module : {"", "TARVO_MOVIE_MODULE=/nonexistent/libtarvo_movie.so "}) {
            const auto r = RunCommand(std::string(kTraceLibraries) + module + Cli(command));
            EXPECT_EQ(r.exitCode, 0) << module << command << "\n" << r.err;
            // Guards the next check: if the linker printed no trace, the absence of ffmpeg in it
            // would prove nothing.
            EXPECT_TRUE(Started(r.err, "libc.so")) << "no trace: " << r.err;
            EXPECT_FALSE(LoadsFfmpeg(r.err)) << module << command;
        }
    }
    // The same trace shows a movie loading it.
    const auto r = RunCommand(kTraceLibraries + Cli("info " + Quote(Clip())));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Started(r.err, "libavcodec.so"));
    EXPECT_TRUE(Started(r.err, "libswscale.so"));
    EXPECT_TRUE(Started(r.err, "libtarvo_movie.so"));
}

TEST(MovieModule, AModuleThatCannotBeLoadedFailsTheMovieWithTheReason) {
    TempDir dir;
    // 200 letters are no shared library: the file exists, but the linker rejects it.
    WriteFileBytes(dir.File("text.so"), std::vector<uint8_t>(200, 'x'));
    const std::string clip = Clip();
    // Three stages of failure: no file, a file that cannot be loaded, and a module refused for its
    // version. For the second, just the file name is expected, not the linker's wording.
    const struct {
        std::string module;
        std::string reason;
    } cases[] = {
        {dir.File("missing.so"), "missing.so: cannot open shared object file"},
        {dir.File("text.so"), "text.so: "},
        {TARVO_OTHER_VERSION_MOVIE_MODULE, "the module belongs to another version of the program"},
    };
    const std::string failure =
        "cannot open the file as a movie document: movies cannot be opened: the movie "
        "module could not be loaded: ";
    for (const auto& c : cases) {
        const std::string out = dir.File("out.gif");
        for (const std::string& command : {"info " + Quote(clip), "save " + Quote(clip) + " " + Quote(out)}) {
            const auto r = RunCommand("TARVO_MOVIE_MODULE=" + Quote(c.module) + " " + Cli(command));
            EXPECT_EQ(r.exitCode, 1) << command << "\n" << r.err;
            const size_t at = r.err.find(failure);
            ASSERT_NE(at, std::string::npos) << r.err;
            // Searching from behind the common text makes sure that the reason follows it, and is
            // not matched by something printed earlier.
            EXPECT_NE(r.err.find(c.reason, at + failure.size()), std::string::npos) << r.err;
            EXPECT_TRUE(r.out.empty()) << r.out;
        }
        // A save that fails to open its movie must not leave a target file behind.
        EXPECT_FALSE(std::filesystem::exists(dir.File("out.gif")));
    }
    // The variable names the module to use: the real one opens the movie.
    const auto r =
        RunCommand("TARVO_MOVIE_MODULE=" + Quote(TARVO_MOVIE_MODULE_PATH) + " " + Cli("info " + Quote(clip)));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The count of 10 is that of the generated clip, so the movie was really read through the
    // named module.
    EXPECT_NE(r.out.find("kind: movie\nframes: 10\n"), std::string::npos) << r.out;
}

} // namespace
