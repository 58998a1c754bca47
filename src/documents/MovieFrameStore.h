#pragma once

#include "platform/io/LargeBlock.h"
#include "platform/raster/DibTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Pictures of a movie's frames kept by a save that has read them ahead, in the order its steps bring
// them in, so that the steps take them from here instead of decoding the frames again. A row that
// is the same as the one below it in the picture kept before is kept once, so a mostly still movie
// takes little more than its first picture.
class MovieFrameStore {
public:
    struct Entry {
        int32_t frame = 0;     // the document's current frame after the step
        double position = 0.0; // the graph's position after the step
        BitmapInfoHeader header = {};
        size_t firstRow = 0; // in the row table
        size_t rowCount = 0;
        size_t rowBytes = 0;
    };

    // Keeps a full-colour picture (its info header and `bytes` of rows) for the step that leaves the
    // document on `frame` and the graph at `position`, with at most `limit` bytes kept in all. False
    // when it is not kept: past the limit, or when the memory cannot be had.
    [[nodiscard]] bool Keep(int32_t frame, double position, const BitmapInfoHeader& header,
                            const uint8_t* bits, size_t bytes, size_t limit);
    // Copies the rows of a kept picture to `bits`, which holds `room` bytes; false when they do not fit.
    [[nodiscard]] bool CopyRows(const Entry& entry, uint8_t* bits, size_t room) const;
    // Row r of a kept picture, as it lies in memory (bottom up for a bottom-up picture). A row kept
    // for several pictures is at the same place for each.
    const uint8_t* Row(const Entry& entry, size_t r) const { return m_rows[entry.firstRow + r]; }
    // The bytes held: the rows, shared ones once, and each picture's table of them.
    size_t KeptBytes() const { return m_keptBytes; }

    std::vector<Entry> entries;
    size_t next = 0;            // the entry the next step brings in
    bool showing = false;       // the picture to give is that of entries[next - 1]
    double graphPosition = 0.0; // where the graph is
    double shownPosition = 0.0; // where the document is, which the graph goes back to when they differ

private:
    // Room for `bytes` in the blocks the rows are kept in; null when it cannot be had.
    uint8_t* Room(size_t bytes);

    static constexpr size_t kBlockBytes = size_t(16) << 20;
    std::vector<LargeBlock> m_blocks;
    size_t m_used = 0;                  // of the last block
    std::vector<const uint8_t*> m_rows; // of every picture, in order
    std::vector<uint8_t> m_fresh;       // which rows of the picture being kept are its own
    size_t m_keptBytes = 0;
};
