#pragma once

#include "platform/io/AtomicOutputFile.h"

#include <memory>
#include <string>
#include <vector>

// Files that replace their targets together: each is written and finished on its own, and Commit
// renames them all over their targets in the order they were added. Aborted or destroyed before
// that, every temporary file goes and every target stays as it was.
class OutputFileSet {
public:
    OutputFileSet() = default;
    ~OutputFileSet() { Abort(); }
    OutputFileSet(const OutputFileSet&) = delete;
    OutputFileSet& operator=(const OutputFileSet&) = delete;

    // A new file of the set for the target, to be begun and finished by the caller. A file added
    // before for the same target is dropped: the later one replaces it. The set holds no lock of
    // its own: whoever commits it holds one over the whole set (the script's).
    AtomicOutputFile& Add(const std::string& target);
    // Renames every finished file over its target; fails when one is not finished or cannot be
    // renamed (those before it are then already replaced, the rest are dropped).
    Status Commit();
    void Abort();
    bool Empty() const { return m_files.empty(); }

private:
    std::vector<std::string> m_targets;
    std::vector<std::unique_ptr<AtomicOutputFile>> m_files;
};
