/*
 * Stores pictures as rows and copies only the rows that differ from the same row of the picture
 * kept just before. Keep compares the rows, checks the limit, takes one run of memory from Room
 * for the changed rows, and fills the row table with pointers to new or earlier rows. CopyRows
 * follows those pointers to rebuild a picture. The pointers lead straight into the blocks, so a
 * block's memory must stay in place as long as the store is used.
 */
#include "documents/MovieFrameStore.h"

#include "platform/io/CheckedAlloc.h"

#include <cstring>
#include <utility>

uint8_t* MovieFrameStore::Room(size_t bytes) {
    // m_used describes the last block alone, so the unused tail of an earlier block is never
    // returned to.
    if (m_blocks.empty() || m_blocks.back().Size() - m_used < bytes) {
        LargeBlock block;
        if (!block.Allocate(bytes > kBlockBytes ? bytes : kBlockBytes) ||
            !TryResize(m_blocks, m_blocks.size() + 1))
            return nullptr;
        block.Populate();
        m_blocks.back() = std::move(block);
        m_used = 0;
    }
    uint8_t* room = m_blocks.back().Data() + m_used;
    m_used += bytes;
    return room;
}

bool MovieFrameStore::Keep(int32_t frame, double position, const BitmapInfoHeader& header,
                           const uint8_t* bits, size_t bytes, size_t limit) {
    // Rows of the picture's own stride; a picture whose bytes do not divide into them is one row.
    const size_t height = header.biHeight < 0 ? size_t(-int64_t(header.biHeight)) : size_t(header.biHeight);
    const bool inRows = height > 0 && bytes % height == 0;
    Entry entry;
    entry.frame = frame;
    entry.position = position;
    entry.header = header;
    entry.firstRow = m_rows.size();
    entry.rowCount = inRows ? height : 1;
    // 1000 bytes at height 10 give ten rows of 100; at height 3 they give one row of 1000.
    entry.rowBytes = inRows ? bytes / height : bytes;
    // Which rows differ from those of the picture before; only those are copied, in one piece.
    const bool sameShape = !entries.empty() && entries.back().rowCount == entry.rowCount &&
                           entries.back().rowBytes == entry.rowBytes;
    // An index, not a pointer, because growing m_rows below may move the table.
    const size_t beforeFirst = sameShape ? entries.back().firstRow : 0;
    if (!TryResize(m_fresh, entry.rowCount))
        return false;
    size_t newRows = 0;
    for (size_t r = 0; r < entry.rowCount; ++r) {
        m_fresh[r] = !sameShape ||
                     std::memcmp(m_rows[beforeFirst + r], bits + r * entry.rowBytes, entry.rowBytes) != 0;
        newRows += m_fresh[r];
    }
    // The row table counts too: a long still movie shares nearly every row.
    const size_t rowBytes = newRows * entry.rowBytes;
    // With 8-byte pointers, 10 changed rows of 400 bytes in a picture of 100 rows count 4000 + 800
    // = 4800.
    const size_t newBytes = rowBytes + entry.rowCount * sizeof(const uint8_t*);
    if (m_keptBytes + newBytes > limit || !TryResize(m_rows, m_rows.size() + entry.rowCount))
        return false;
    uint8_t* room = rowBytes > 0 ? Room(rowBytes) : nullptr;
    if ((rowBytes > 0 && !room) || !TryResize(entries, entries.size() + 1)) {
        // Drops the unfilled table slots, so a refused picture leaves no null rows behind.
        m_rows.resize(entry.firstRow);
        return false;
    }
    for (size_t r = 0; r < entry.rowCount; ++r) {
        if (m_fresh[r]) {
            std::memcpy(room, bits + r * entry.rowBytes, entry.rowBytes);
            m_rows[entry.firstRow + r] = room;
            room += entry.rowBytes;
        } else {
            m_rows[entry.firstRow + r] = m_rows[beforeFirst + r];
        }
    }
    m_keptBytes += newBytes;
    entries.back() = entry;
    return true;
}

bool MovieFrameStore::CopyRows(const Entry& entry, uint8_t* bits, size_t room) const {
    if (entry.rowCount * entry.rowBytes > room || entry.firstRow + entry.rowCount > m_rows.size())
        return false;
    for (size_t r = 0; r < entry.rowCount; ++r)
        std::memcpy(bits + r * entry.rowBytes, m_rows[entry.firstRow + r], entry.rowBytes);
    return true;
}
