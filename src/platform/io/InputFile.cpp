#include "platform/io/InputFile.h"

// What does not depend on the system; opening, seeking and telling are in InputFilePosix.cpp and
// InputFileWindows.cpp.

void InputFile::Close() {
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
    m_size = 0;
}

size_t InputFile::Read(void* buffer, size_t count) {
    if (!m_file || count == 0)
        return 0;
    return std::fread(buffer, 1, count, m_file);
}

bool CanOpenForReading(const std::string& path) {
    InputFile file;
    return file.Open(path).IsOk();
}
