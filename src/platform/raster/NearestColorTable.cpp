#include "platform/raster/NearestColorTable.h"

#include <algorithm>
#include <mutex>
#include <new>

NearestColorTable::NearestColorTable(const RgbQuad* colors, int count)
    : m_count(std::clamp(count, 1, kPaletteEntries)) {
    std::copy(colors, colors + m_count, m_colors);
    // The entries are written before they are read, so their pages come as cells are filled; the
    // states (all kEmpty, 0) are read first and get their pages now, so that none is read from the
    // shared zero page.
    if (m_block.Allocate(kColors + kCells, true))
        m_block.Populate(kColors, kCells);
}

std::shared_ptr<NearestColorTable> NearestColorTable::ForTable(const RgbQuad* colors, int count) {
    // Only tables in use are found again: the last one let go takes its memory with it.
    static std::mutex mutex;
    static std::weak_ptr<NearestColorTable> recent[4];
    static unsigned next = 0;
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& weak : recent) {
        auto table = weak.lock();
        if (table && table->m_count == count && std::equal(colors, colors + count, table->m_colors))
            return table;
    }
    std::shared_ptr<NearestColorTable> table(new (std::nothrow) NearestColorTable(colors, count));
    if (!table || !table->IsAllocated())
        return nullptr;
    recent[next++ % 4] = table;
    return table;
}

uint8_t NearestColorTable::FillOrAsk(uint32_t at, uint8_t r, uint8_t g, uint8_t b,
                                     const NearestColorMap& map) {
    const uint32_t cell = at >> 6;
    uint8_t expected = kEmpty;
    if (!State(cell).compare_exchange_strong(expected, kFilling, std::memory_order_acquire))
        return expected == kFilled ? m_block.Data()[at] : map.Nearest(r, g, b); // or another thread fills it
    const unsigned r0 = r & ~3u, g0 = g & ~3u, b0 = b & ~3u;
    uint8_t* const to = m_block.Data() + size_t(cell) * 64;
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 4; ++j)
            for (unsigned k = 0; k < 4; ++k)
                to[i << 4 | j << 2 | k] = map.Nearest(uint8_t(r0 + i), uint8_t(g0 + j), uint8_t(b0 + k));
    State(cell).store(kFilled, std::memory_order_release);
    return m_block.Data()[at];
}
