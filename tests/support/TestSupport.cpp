/*
 * Gives tests a scratch folder, whole-file reads and writes, and a shell runner that returns
 * output and exit code. Paths travel as UTF-8 strings and pass through one helper before a stream
 * opens them. The runner sends standard error to a file in a scratch folder of its own and reads
 * it back once the command has ended.
 */
#include "TestSupport.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace testing_support {

TempDir::TempDir() {
    std::random_device rd;
    for (;;) {
        m_path = std::filesystem::temp_directory_path() / ("tarvo-test-" + std::to_string(rd()));
        // False means the folder already exists, so another number is drawn; other failures throw.
        if (std::filesystem::create_directory(m_path))
            break;
    }
}

TempDir::~TempDir() {
    // With an error code a failed removal is ignored; an exception leaving a destructor would end
    // the test program.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

namespace {

// The UTF-8 path as the streams take it: a plain string goes through Windows' code page.
std::filesystem::path Utf8Path(const std::string& path) {
    return std::filesystem::path(
        std::u8string_view(reinterpret_cast<const char8_t*>(path.data()), path.size()));
}

} // namespace

std::string TempDir::File(const std::string& name) const {
    const std::u8string path = (m_path / Utf8Path(name)).u8string();
    return std::string(path.begin(), path.end());
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(Utf8Path(path), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(Utf8Path(path), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string Quote(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) {
        // Nothing can be escaped inside single quotes, so the quote closes, an escaped one follows
        // and a new quote opens: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

#ifndef _WIN32
CommandResult RunCommand(const std::string& commandLine) {
    TempDir dir;
    const std::string errPath = dir.File("stderr");
    CommandResult result;
    std::FILE* pipe = ::popen((commandLine + " 2>" + Quote(errPath)).c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.out.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    // A shell ended by a signal has no exit status and gives -1, as a failed popen does.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const auto err = ReadFileBytes(errPath);
    result.err.assign(err.begin(), err.end());
    return result;
}

#endif

} // namespace testing_support
