// The Windows command line, run as its own process: UTF-16 arguments of any script and length, the
// movie refusal of a build without the movie libraries, a read-only target. (The interrupt is
// tried from outside, by scripts/test-windows: wine passes a SIGINT to the console handler.)

#include "documents/pino_test_files.h"

#include "TestSupport.h"
#include "WideText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <windows.h>

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

// tarvo-cli.exe is built beside the tests.
std::wstring CliPath() {
    // The call returns the length without the terminator, so the resize cuts the buffer to the
    // path itself. The + 1 keeps the separator; with no separator npos + 1 wraps to 0 and the bare
    // program name is left.
    std::wstring self(MAX_PATH, L'\0');
    self.resize(::GetModuleFileNameW(nullptr, self.data(), DWORD(self.size())));
    return self.substr(0, self.find_last_of(L"\\/") + 1) + L"tarvo-cli.exe";
}

// One run of the program: Start fills the process handles and the path of the output file, Wait
// closes the handles, and Err reads the file, complete only once the process has ended.
struct Cli {
    PROCESS_INFORMATION process{};
    std::string errPath;

    // Starts tarvo-cli with the arguments (none holds a quote), standard error to a file.
    bool Start(const std::vector<std::string>& args, const TempDir& dir) {
        std::wstring line = L"\"" + CliPath() + L"\"";
        for (const std::string& arg : args)
            line += L" \"" + Wide(arg) + L"\"";
        errPath = dir.File("stderr.txt");
        // TRUE makes the file handle inheritable; without it the child could not write to the
        // handle named in its startup data.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        const HANDLE err =
            ::CreateFileW(Wide(errPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, &inherit,
                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (err == INVALID_HANDLE_VALUE)
            return false;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
        // Standard output shares the file, so Err returns both streams together.
        startup.hStdOutput = err;
        startup.hStdError = err;
        // With no application name the program is taken from the first quoted word, which keeps a
        // path with spaces whole. CreateProcessW may write into the line, hence data() of a local
        // string. The child holds its own copy of the inherited handle, so this one is closed
        // whether or not the start succeeded.
        const BOOL started = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                              nullptr, &startup, &process);
        ::CloseHandle(err);
        return started != FALSE;
    }

    // The exit status, or -1 when it does not end within the time.
    int Wait(DWORD ms = 60000) {
        if (::WaitForSingleObject(process.hProcess, ms) != WAIT_OBJECT_0)
            return -1;
        DWORD code = 0;
        ::GetExitCodeProcess(process.hProcess, &code);
        ::CloseHandle(process.hProcess);
        ::CloseHandle(process.hThread);
        // Cleared so that no closed handle stays behind in the struct.
        process = {};
        return int(code);
    }

    std::string Err() const {
        const std::vector<uint8_t> bytes = ReadFileBytes(errPath);
        return std::string(bytes.begin(), bytes.end());
    }
};

struct Result {
    int exitCode;
    std::string err;
};

// Waits before reading, so the text is complete when the program ends in time. Exit code -2 tells
// a failed start from the -1 of a timeout.
Result RunCli(const std::vector<std::string>& args, const TempDir& dir) {
    Cli cli;
    if (!cli.Start(args, dir))
        return {-2, "tarvo-cli did not start"};
    const int code = cli.Wait();
    return {code, cli.Err()};
}

// A picture of noise, different for every seed.
void WriteNoiseBmp(const std::string& path, int width, int height, uint32_t seed) {
    // The lambda advances this function's own copy of the seed at each call, so equal seeds give
    // equal sequences. The top byte is taken because the low bits of such a generator repeat after
    // short periods.
    pino_test::WriteIndexedBmp(path, width, height, [&seed](int, int) {
        seed = seed * 1664525u + 1013904223u;
        return uint8_t(seed >> 24);
    });
}

// True when a name beginning with .tarvo- is left directly in the folder; a failed search counts
// as none.
bool HasTemporary(const TempDir& dir) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(Wide(dir.File(".tarvo-*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    ::FindClose(search);
    return true;
}

bool StartsWithGif89a(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    // The size test comes first because begin() + 6 needs that many bytes. A missing file reads as
    // empty and gives false, and so does a bare signature with nothing after it.
    return bytes.size() > 6 && std::string(bytes.begin(), bytes.begin() + 6) == "GIF89a";
}

TEST(CliWindows, JapaneseAndLongestNamesOpenAndSave) {
    TempDir dir;
    const std::string picture = dir.File("日の出 ｶﾅ.bmp");
    WriteNoiseBmp(picture, 40, 30, 1);
    const Result info = RunCli({"info", picture}, dir);
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.err.find("width: 40"), std::string::npos) << info.err;
    // The second name is 251 + 4 = 255 characters, the longest single name NTFS takes, so a
    // temporary name made by lengthening it would not fit.
    for (const std::string& name : {std::string("出力 画像.gif"), std::string(251, 'g') + ".gif"}) {
        const std::string out = dir.File(name);
        const Result save = RunCli({"save", picture, out}, dir);
        EXPECT_EQ(save.exitCode, 0) << save.err;
        EXPECT_TRUE(StartsWithGif89a(out)) << name;
    }
    EXPECT_FALSE(HasTemporary(dir));
}

TEST(CliWindows, MoviesAreRefusedByThisBuild) {
    TempDir dir;
    const std::string movie = dir.File("動画.avi");
    // Zeros hold no movie, yet the message expected below is the build's refusal, not a complaint
    // about damaged content.
    WriteFileBytes(movie, std::vector<uint8_t>(4096, 0));
    const Result r = RunCli({"info", movie}, dir);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("movies are not supported by this build"), std::string::npos) << r.err;
}

TEST(CliWindows, ReadOnlyTargetIsKept) {
    TempDir dir;
    const std::string picture = dir.File("in.bmp");
    WriteNoiseBmp(picture, 16, 16, 2);
    const std::string out = dir.File("保護.gif");
    WriteFileBytes(out, {'o', 'l', 'd'});
    // An assertion, since on a writable target the checks below would prove nothing.
    ASSERT_TRUE(::SetFileAttributesW(Wide(out).c_str(), FILE_ATTRIBUTE_READONLY));
    // The attribute comes off right after the run, ahead of the checks, because a read-only file
    // can keep the folder from being removed.
    const Result r = RunCli({"save", picture, out}, dir);
    ::SetFileAttributesW(Wide(out).c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("read-only"), std::string::npos) << r.err;
    // The three old bytes show that the target was neither truncated nor replaced before the
    // refusal.
    EXPECT_EQ(ReadFileBytes(out), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_FALSE(HasTemporary(dir));
}

} // namespace
