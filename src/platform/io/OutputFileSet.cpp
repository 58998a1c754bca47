/*
 * Holds pending files in two parallel vectors, where one index means the same entry in both, so
 * they are changed together.
 */
#include "platform/io/OutputFileSet.h"

AtomicOutputFile& OutputFileSet::Add(const std::string& target) {
    for (size_t i = 0; i < m_targets.size(); ++i) {
        if (m_targets[i] == target) {
            m_targets.erase(m_targets.begin() + ptrdiff_t(i));
            m_files.erase(m_files.begin() + ptrdiff_t(i));
            break;
        }
    }
    m_targets.push_back(target);
    m_files.push_back(std::make_unique<AtomicOutputFile>());
    return *m_files.back();
}

Status OutputFileSet::Commit() {
    Status status;
    for (auto& file : m_files) {
        if (!status)
            break;
        status = file->Commit();
    }
    // After a success this just empties the set; after a failure it also drops the files not yet
    // renamed.
    Abort();
    return status;
}

void OutputFileSet::Abort() {
    m_files.clear();
    m_targets.clear();
}
