#pragma once

#include "platform/io/CheckedAlloc.h"
#include "platform/io/LargeBlock.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// Pictures of a movie's frames kept by a save that has read them ahead, in the order its steps bring
// them in, so that the steps take them from here instead of decoding the frames again.
struct MovieFrameStore {
    struct Entry {
        int32_t frame = 0;                // the document's current frame after the step
        double position = 0.0;            // the graph's position after the step
        const uint8_t* picture = nullptr; // the info header, then the rows, as a full-colour grab gives them
        size_t bytes = 0;
    };

    // Room for a picture of `bytes` in the blocks the pictures are kept in; null when it cannot be had.
    uint8_t* Room(size_t bytes) {
        if (blocks.empty() || blocks.back().Size() - used < bytes) {
            LargeBlock block;
            if (!block.Allocate(bytes > kBlockBytes ? bytes : kBlockBytes) ||
                !TryResize(blocks, blocks.size() + 1))
                return nullptr;
            block.Populate();
            blocks.back() = std::move(block);
            used = 0;
        }
        uint8_t* room = blocks.back().Data() + used;
        used += bytes;
        return room;
    }

    std::vector<Entry> entries;
    size_t next = 0;            // the entry the next step brings in
    bool showing = false;       // the picture to give is that of entries[next - 1]
    double graphPosition = 0.0; // where the graph is
    double shownPosition = 0.0; // where the document is, which the graph goes back to when they differ

private:
    static constexpr size_t kBlockBytes = size_t(16) << 20;
    std::vector<LargeBlock> blocks;
    size_t used = 0; // of the last block
};
