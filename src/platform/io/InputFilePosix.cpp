/*
 * Opens regular files by path and moves within them, using the POSIX calls.
 */
#include "platform/io/InputFile.h"

#include <cerrno>
#include <sys/stat.h>

Status InputFile::Open(const std::string& path) {
    Close();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return ErrnoStatus(errno, "");
    if (S_ISDIR(st.st_mode))
        return ErrnoStatus(EISDIR, "");
    // Tested before fopen, which would block on a FIFO without a writer.
    if (!S_ISREG(st.st_mode))
        return Status(StatusCode::WrongFormat, "not a regular file");
    m_file = std::fopen(path.c_str(), "rb");
    if (!m_file)
        return ErrnoStatus(errno, "");
    m_size = uint64_t(st.st_size);
    return Status::Ok();
}

bool InputFile::Seek(uint64_t offset) {
    // A larger offset would not fit the signed off_t.
    if (!m_file || offset > uint64_t(INT64_MAX))
        return false;
    return ::fseeko(m_file, off_t(offset), SEEK_SET) == 0;
}

uint64_t InputFile::Tell() const {
    if (!m_file)
        return 0;
    const off_t pos = ::ftello(m_file);
    // A failed ftello thus reads as position 0, like the file's start.
    return pos < 0 ? 0 : uint64_t(pos);
}
