#pragma once

#include "platform/io/Status.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// A file opened for reading: an existing file only, shared read access. Closed by the destructor.
class InputFile {
public:
    InputFile() = default;
    ~InputFile() { Close(); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Fails for a missing file, a folder, or one that may not be read.
    Status Open(const std::string& path);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }

    // Reads up to count bytes; returns how many were read (0 at the end or on error).
    size_t Read(void* buffer, size_t count);
    // Reads exactly count bytes or fails.
    [[nodiscard]] bool ReadExact(void* buffer, size_t count) { return Read(buffer, count) == count; }
    [[nodiscard]] bool Seek(uint64_t offset);
    uint64_t Tell() const;
    uint64_t Size() const { return m_size; }

private:
    std::FILE* m_file = nullptr;
    uint64_t m_size = 0;
};

// Whether a regular file exists at the path and can be opened for reading.
bool CanOpenForReading(const std::string& path);
