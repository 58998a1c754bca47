// The progress line of a long save: drawn in place on standard error when that is a terminal,
// cleared at the end; absent on a pipe and with --quiet.

#include "save_cli_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace save_test;
using testing_support::TempDir;

namespace {

constexpr int kFrames = 50;
// Large enough that the save runs for well over a second.
constexpr char kSize[] = "5600x4200";

struct PtyRun {
    int exitCode = -1;
    std::string terminal; // what the child wrote to the terminal
    std::string pipe;     // what it wrote to standard error when that is a pipe
    double seconds = 0;
};

// Runs tarvo-cli with a pseudo-terminal as its standard streams, or as all but standard error,
// which is then a pipe. With interrupt, types Ctrl+C once the progress line shows.
PtyRun RunOnTerminal(const std::vector<std::string>& words, bool errorToPipe, bool interrupt = false) {
    const testing_support::CliArgv argv(words);
    PtyRun run;
    int pipeEnds[2] = {-1, -1};
    if (pipe(pipeEnds) != 0)
        return run;
    const auto start = std::chrono::steady_clock::now();
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        if (errorToPipe)
            dup2(pipeEnds[1], STDERR_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        execv(argv.Get()[0], argv.Get());
        _exit(127);
    }
    close(pipeEnds[1]);
    if (pid < 0) {
        close(pipeEnds[0]);
        return run;
    }
    char buffer[4096];
    bool typed = false;
    for (;;) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0) {
            run.terminal.append(buffer, size_t(n));
            if (interrupt && !typed && run.terminal.find(" frames, ") != std::string::npos)
                typed = write(master, "\x03", 1) == 1;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break; // EIO once the child has closed the terminal
        }
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (interrupt && !typed)
        run.exitCode = -2;
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        run.pipe.append(buffer, size_t(n));
    close(pipeEnds[0]);
    return run;
}

class SaveProgress : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new TempDir;
        // Noise: every frame costs the writer as much as a frame can.
        const auto r = RunCommand("ffmpeg -v error -y -f lavfi -i "
                                  "\"nullsrc=size=320x240:rate=10,geq=lum='random(1)*255':cb=128:cr=128\" "
                                  "-frames:v " +
                                  std::to_string(kFrames) + " " + Quote(dir->File("in.gif")));
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    static void TearDownTestSuite() { delete dir; }
    static PtyRun Save(const std::string& out, bool quiet, bool errorToPipe) {
        // On one thread, so that the save lasts long enough on any machine.
        std::vector<std::string> words = {
            "save", dir->File("in.gif"), dir->File(out), "--size", kSize, "--threads", "1"};
        if (quiet)
            words.push_back("--quiet");
        PtyRun run = RunOnTerminal(words, errorToPipe);
        EXPECT_EQ(run.exitCode, 0) << run.terminal << run.pipe;
        EXPECT_GT(run.seconds, 1.3) << "the save is too quick to show its progress";
        std::printf("save of %s: %.2f s\n", out.c_str(), run.seconds);
        return run;
    }
    static TempDir* dir;
};

TempDir* SaveProgress::dir = nullptr;

TEST_F(SaveProgress, DrawnInPlaceOnATerminalAndClearedAtTheEnd) {
    const std::string output = Save("out.gif", false, false).terminal;
    const std::string line = "\rtarvo-cli: saving, ";
    const size_t first = output.find(line);
    ASSERT_NE(first, std::string::npos) << output;
    EXPECT_NE(output.find(" of 50 frames, 0:0", first), std::string::npos) << output;
    EXPECT_NE(output.find(" elapsed, about 0:", first), std::string::npos) << output;
    EXPECT_NE(output.find(" left", first), std::string::npos) << output;
    // Redrawn in place, never on a line of its own, and the whole line erased at the end.
    EXPECT_EQ(output.find('\n'), std::string::npos) << output;
    const size_t last = output.rfind(line);
    const size_t clear = output.find('\r', last + 1);
    ASSERT_NE(clear, std::string::npos);
    EXPECT_EQ(output.substr(clear), "\r\033[K");
}

// Ctrl+C on the terminal: the line, with the ^C the terminal echoed after it, is erased before
// the message says the save was interrupted.
TEST_F(SaveProgress, CtrlCErasesTheWholeLine) {
    const std::string out = dir->File("interrupted.gif");
    const PtyRun run =
        RunOnTerminal({"save", dir->File("in.gif"), out, "--size", kSize, "--threads", "1"}, false, true);
    EXPECT_EQ(run.exitCode, 130) << run.terminal;
    const std::string message = "tarvo-cli: " + out + ": interrupted; the file is as it was";
    const size_t erased = run.terminal.rfind("\r\033[K");
    ASSERT_NE(erased, std::string::npos) << run.terminal;
    EXPECT_EQ(run.terminal.substr(erased), "\r\033[K" + message + "\r\n") << run.terminal;
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(SaveProgress, NoneWithQuietOrWhenStandardErrorIsAPipe) {
    const PtyRun quiet = Save("quiet.gif", true, false);
    EXPECT_EQ(quiet.terminal, "");
    // Standard output on the terminal does not count.
    const PtyRun piped = Save("piped.gif", false, true);
    EXPECT_EQ(piped.terminal, "");
    EXPECT_EQ(piped.pipe, "");
}

} // namespace
