#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Pictures of a movie's frames kept by a save that has read them ahead, in the order its steps bring
// them in, so that the steps take them from here instead of decoding the frames again.
struct MovieFrameStore {
    struct Entry {
        int32_t frame = 0;     // the document's current frame after the step
        double position = 0.0; // the graph's position after the step
        std::unique_ptr<uint8_t[]>
            picture; // the info header, then the rows, as a full-colour grab gives them
        size_t bytes = 0;
    };

    std::vector<Entry> entries;
    size_t next = 0;            // the entry the next step brings in
    bool showing = false;       // the picture to give is that of entries[next - 1]
    double graphPosition = 0.0; // where the graph is
    double shownPosition = 0.0; // where the document is, which the graph goes back to when they differ
};
