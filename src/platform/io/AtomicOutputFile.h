#pragma once

#include "platform/io/Status.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// A file written beside its target under a temporary name and renamed over the target only when
// the writing is complete, so that the target is always either the old file or a complete new one.
// Destroying an uncommitted file removes the temporary file. The temporary file is named
// ".NAME.tmp-XXXXXX" and locked while open; one that a killed save left behind is removed by the next
// save to the same target.
class AtomicOutputFile {
public:
    AtomicOutputFile() = default;
    ~AtomicOutputFile() { Abort(); }
    AtomicOutputFile(const AtomicOutputFile&) = delete;
    AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

    // Creates the temporary file, empty, or (copyExisting) holding a copy of the current target.
    // Fails for a folder as target, a missing folder, one that may not be written, or an existing
    // file that cannot be copied.
    Status Begin(const std::string& target, bool copyExisting = false);
    [[nodiscard]] bool Write(const void* data, size_t count);
    [[nodiscard]] bool Seek(uint64_t offset);
    uint64_t Tell() const;
    // Flushes, closes and renames over the target. Fails (and the target is untouched) on any
    // failure, including an earlier failed write.
    Status Commit();
    // Drops the temporary file; the target stays as it was.
    void Abort();

    bool IsOpen() const { return m_file != nullptr; }
    // Whether a write or seek has failed since Begin; the file can then no longer be committed.
    bool Failed() const { return m_failed; }
    // Why the first failed write or seek failed.
    Status WriteStatus() const;
    const std::string& Target() const { return m_target; }

private:
    std::FILE* m_file = nullptr;
    std::string m_target;
    std::string m_temp;
    bool m_failed = false;
    int m_error = 0; // errno of the first failed write or seek
};
