#pragma once

#include "platform/io/AtomicOutputFile.h"

#include <memory>
#include <string>
#include <vector>

// Files that replace their targets together with a last one that names them (a script and its
// pictures): each is written and finished on its own, and Commit renames them all over their
// targets in the order they were added, the last one after them. Aborted or destroyed before that,
// every temporary file goes and every target stays as it was.
//
// Before the first rename the set writes a record of every rename beside the last file's target
// (".tarvo-TAG.set") and removes it after the last, so that a save killed between the renames is
// completed by whoever next takes the last file's lock (RollForward): the set is then whole, old
// or new.
class OutputFileSet {
public:
    OutputFileSet() = default;
    ~OutputFileSet() { Abort(); }
    OutputFileSet(const OutputFileSet&) = delete;
    OutputFileSet& operator=(const OutputFileSet&) = delete;

    // Ties the set to the last file, locked (or begun) for its target, and removes the temporary
    // files that a killed save of the set left in the last file's folder and in the folder of the
    // others, and the lock files there of the names a member may have (the file names only).
    void Anchor(const AtomicOutputFile& last, const std::string& folder,
                const std::vector<std::string>& names);
    // A new file of the set for the target, to be begun and finished by the caller. A file added
    // before for the same target is dropped: the later one replaces it.
    AtomicOutputFile& Add(const std::string& target);
    // Renames every finished file over its target, then commits the last one (finished). Fails when
    // one is not finished or cannot be renamed; the message then says which files are new.
    Status Commit(AtomicOutputFile& last);
    void Abort();
    bool Empty() const { return m_files.empty(); }

    // Completes the renames of a set whose save was killed part way, from the record beside the
    // target of `last`, locked; without a record nothing is done.
    static Status RollForward(const AtomicOutputFile& last);

private:
    std::string m_tag;
    std::vector<std::string> m_targets;
    std::vector<std::unique_ptr<AtomicOutputFile>> m_files;
};

// Completes the renames of a killed save of the set whose last file is at path, unless a save of it
// is running. For a reader about to open it.
void RollForwardFileSet(const std::string& path);
