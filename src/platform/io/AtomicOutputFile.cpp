#include "platform/io/AtomicOutputFile.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

mode_t NewFileMode(const std::string& target) {
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0)
        return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool CopyInto(const std::string& source, std::FILE* out) {
    std::FILE* in = std::fopen(source.c_str(), "rb");
    if (!in)
        return false;
    char buffer[1 << 16];
    bool ok = true;
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        if (std::fwrite(buffer, 1, n, out) != n) {
            ok = false;
            break;
        }
    }
    ok = ok && !std::ferror(in);
    std::fclose(in);
    return ok;
}

} // namespace

bool AtomicOutputFile::Begin(const std::string& target, bool copyExisting) {
    Abort();
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return false;
    std::string name = target;
    const size_t slash = name.find_last_of('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    std::string pattern = FolderOf(target) + "/." + base + ".tmp-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return false;
    ::fchmod(fd, NewFileMode(target));
    m_file = ::fdopen(fd, "w+b");
    if (!m_file) {
        ::close(fd);
        ::unlink(pattern.c_str());
        return false;
    }
    m_target = target;
    m_temp = pattern;
    m_failed = false;
    if (copyExisting && !CopyInto(target, m_file)) {
        Abort();
        return false;
    }
    return true;
}

bool AtomicOutputFile::Write(const void* data, size_t count) {
    if (!m_file || m_failed)
        return false;
    if (count && std::fwrite(data, 1, count, m_file) != count)
        m_failed = true;
    return !m_failed;
}

bool AtomicOutputFile::Seek(uint64_t offset) {
    if (!m_file || m_failed)
        return false;
    if (::fseeko(m_file, off_t(offset), SEEK_SET) != 0)
        m_failed = true;
    return !m_failed;
}

uint64_t AtomicOutputFile::Tell() const {
    if (!m_file)
        return 0;
    const off_t pos = ::ftello(m_file);
    return pos < 0 ? 0 : uint64_t(pos);
}

bool AtomicOutputFile::Commit() {
    if (!m_file)
        return false;
    bool ok = !m_failed && std::fflush(m_file) == 0 && ::fsync(::fileno(m_file)) == 0;
    ok = (std::fclose(m_file) == 0) && ok;
    m_file = nullptr;
    if (ok)
        ok = std::rename(m_temp.c_str(), m_target.c_str()) == 0;
    if (!ok)
        ::unlink(m_temp.c_str());
    m_temp.clear();
    return ok;
}

void AtomicOutputFile::Abort() {
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
}
