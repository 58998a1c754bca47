/*
 * Opens regular files through their wide-character path and moves within them by 64-bit offsets,
 * using the Windows C runtime.
 */
#include "platform/io/InputFile.h"

#include "platform/io/WidePath.h"

#include <cerrno>
#include <sys/stat.h>

Status InputFile::Open(const std::string& path) {
    Close();
    const std::wstring wide = WidePath(path);
    struct _stat64 st {};
    // An empty wide path skips _wstat64, so errno would hold some earlier error; ENOENT is
    // reported instead.
    if (wide.empty() || ::_wstat64(wide.c_str(), &st) != 0)
        return ErrnoStatus(wide.empty() ? ENOENT : errno, "");
    if ((st.st_mode & _S_IFMT) == _S_IFDIR)
        return ErrnoStatus(EISDIR, "");
    if ((st.st_mode & _S_IFMT) != _S_IFREG)
        return Status(StatusCode::WrongFormat, "not a regular file");
    m_file = ::_wfopen(wide.c_str(), L"rb");
    if (!m_file)
        return ErrnoStatus(errno, "");
    m_size = uint64_t(st.st_size);
    return Status::Ok();
}

bool InputFile::Seek(uint64_t offset) {
    // A larger offset would turn negative in the cast to int64_t.
    if (!m_file || offset > uint64_t(INT64_MAX))
        return false;
    return ::_fseeki64(m_file, int64_t(offset), SEEK_SET) == 0;
}

uint64_t InputFile::Tell() const {
    if (!m_file)
        return 0;
    const int64_t pos = ::_ftelli64(m_file);
    return pos < 0 ? 0 : uint64_t(pos);
}
