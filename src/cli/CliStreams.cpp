/*
 * Lets code that works on named files serve standard input and output through temporary copies.
 * For input, Make reads everything, tells the kind from the first bytes and writes a copy whose
 * path the caller then opens. For output, Make only picks a path; the caller writes the file there
 * and then calls Deliver to send it on. Both classes record the folder and path as they are made,
 * and their destructors remove whatever was recorded, so a Make that fails midway is cleaned up
 * too.
 */
#include "cli/CliStreams.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

// A folder of its own under TMPDIR (or /tmp).
Status MakePrivateFolder(std::string& folder) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarvo-cli.XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return ErrnoStatus(errno, "cannot make a temporary folder");
    folder = pattern;
    return Status::Ok();
}

void RemoveAll(const std::string& folder, const std::string& path) {
    // Errors go into ec and are dropped: this runs from destructors, which must not throw. The
    // file is removed on its own because a script's copy has no folder.
    std::error_code ec;
    if (!path.empty())
        std::filesystem::remove(path, ec);
    if (!folder.empty())
        std::filesystem::remove_all(folder, ec);
}

Status WriteAll(int fd, const char* data, size_t size, std::string_view what) {
    while (size > 0) {
        // A pipe may take fewer bytes than asked, so the loop goes on from the first byte not yet
        // written. A signal that comes before anything is written only repeats the call.
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return ErrnoStatus(errno, what);
        data += written;
        size -= size_t(written);
    }
    return Status::Ok();
}

Status ReadStandardInput(std::vector<char>& data) {
    char block[65536];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return ErrnoStatus(errno, "cannot read it");
        if (got == 0)
            return Status::Ok();
        data.insert(data.end(), block, block + got);
    }
}

// The size is checked first, so input shorter than the prefix is never read past its end.
bool StartsWith(const std::vector<char>& data, std::string_view prefix) {
    return data.size() >= prefix.size() && std::string_view(data.data(), prefix.size()) == prefix;
}

} // namespace

StandardInputCopy::~StandardInputCopy() {
    RemoveAll(m_folder, m_path);
}

Status StandardInputCopy::Make() {
    std::vector<char> data;
    if (Status read = ReadStandardInput(data); !read)
        return read;
    // Checked before the content tests, which would otherwise take empty input for a script.
    if (data.empty())
        return Status(StatusCode::Truncated, "it is empty");
    const bool gif = StartsWith(data, "GIF87a") || StartsWith(data, "GIF89a");
    const bool bmp = StartsWith(data, "BM");
    // A NUL byte among the first 4096 marks binary data, since a text script has none there; a GIF
    // or BMP, which may well hold some, is recognised before this test.
    if (!gif && !bmp && std::memchr(data.data(), '\0', std::min<size_t>(data.size(), 4096)) != nullptr)
        return Status(StatusCode::Unsupported,
                      "it is neither a GIF, a BMP nor a script; give a movie by its file name");
    std::string pattern;
    int fd = -1;
    if (gif || bmp) {
        if (Status made = MakePrivateFolder(m_folder); !made)
            return made;
        pattern = m_folder + (gif ? "/stdin.gif" : "/stdin.bmp");
        // O_EXCL creates the file afresh and mode 0600 keeps it to this user.
        fd = ::open(pattern.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    } else {
        pattern = ".tarvo-stdin-XXXXXX.txt";
        fd = ::mkstemps(pattern.data(), 4);
    }
    if (fd < 0)
        return ErrnoStatus(errno, "cannot keep a copy of it");
    // Recorded only once the file exists, so that the destructor never removes a file this object
    // did not create; from here on, a failed write is cleaned up as well.
    m_path = pattern;
    Status written = WriteAll(fd, data.data(), data.size(), "cannot keep a copy of it");
    // Some write errors show only at close, so its failure counts, unless an earlier write error
    // already tells the reason.
    if (::close(fd) != 0 && written)
        return ErrnoStatus(errno, "cannot keep a copy of it");
    return written;
}

StandardOutputTarget::~StandardOutputTarget() {
    RemoveAll(m_folder, m_path);
}

Status StandardOutputTarget::Make(const std::string& extension) {
    if (::isatty(STDOUT_FILENO))
        return Status(StatusCode::Refused, "standard output is a terminal; redirect it to a file or a pipe");
    if (Status made = MakePrivateFolder(m_folder); !made)
        return made;
    m_path = m_folder + "/stdout" + extension;
    return Status::Ok();
}

Status StandardOutputTarget::Deliver() const {
    std::FILE* file = std::fopen(m_path.c_str(), "rb");
    if (!file)
        return ErrnoStatus(errno, "cannot read the file written");
    // The copy goes straight to the descriptor, past stdio's buffer: text already printed must
    // leave first to keep its place.
    std::fflush(stdout);
    char block[65536];
    Status status;
    for (;;) {
        const size_t got = std::fread(block, 1, sizeof block, file);
        if (got == 0)
            break;
        status = WriteAll(STDOUT_FILENO, block, got, "cannot write standard output");
        if (!status)
            break;
    }
    std::fclose(file);
    return status;
}
