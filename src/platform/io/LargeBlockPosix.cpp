/*
 * Keeps each block in an anonymous private mapping, which the kernel fills with zeros. Allocate
 * rounds the size up to whole pages and can place the start on a 2 MB bound; Populate then brings
 * pages in ahead of use, and Reset unmaps them. Moving a block empties its source, so one object
 * at a time owns a mapping.
 */
#include "platform/io/LargeBlock.h"

#include <algorithm>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace {

#ifndef MADV_POPULATE_WRITE
constexpr int MADV_POPULATE_WRITE = 23; // Linux 5.14
#endif

constexpr size_t kLargePage = size_t(2) << 20;

size_t PageBytes() {
    static const size_t bytes = [] {
        const long page = sysconf(_SC_PAGESIZE);
        return page > 0 ? size_t(page) : size_t(4096);
    }();
    return bytes;
}

} // namespace

LargeBlock::LargeBlock(LargeBlock&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_mapped(std::exchange(other.m_mapped, 0)) {}

LargeBlock& LargeBlock::operator=(LargeBlock&& other) noexcept {
    // Without this test, a move to itself would unmap the block in Reset.
    if (this != &other) {
        Reset();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_mapped = std::exchange(other.m_mapped, 0);
    }
    return *this;
}

bool LargeBlock::Allocate(size_t bytes, bool largePages) {
    Reset();
    const size_t page = PageBytes();
    // Keeps the rounding and the added slack below from wrapping around.
    if (bytes == 0 || bytes > SIZE_MAX - page - kLargePage)
        return false;
    // With 4096-byte pages, 10000 bytes become 12288.
    const size_t length = (bytes + page - 1) / page * page;
    // Large pages start at multiples of their size: the mapping is made that much longer and cut.
    const size_t slack = largePages ? kLargePage : 0;
    void* mapped = mmap(nullptr, length + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return false;
    uint8_t* start = static_cast<uint8_t*>(mapped);
    if (largePages) {
        // A mapping at 5 MB has a head of 1 MB: that is cut, the block starts at 6 MB, and the
        // remaining 1 MB of slack goes from the end.
        const size_t head = (kLargePage - reinterpret_cast<uintptr_t>(start) % kLargePage) % kLargePage;
        if (head)
            munmap(start, head);
        if (slack - head)
            munmap(start + head + length, slack - head);
        start += head;
#if defined(MADV_HUGEPAGE)
        (void)madvise(start, length, MADV_HUGEPAGE);
#endif
    }
    m_data = start;
    m_size = bytes;
    m_mapped = length;
    return true;
}

void LargeBlock::Populate() {
    Populate(0, m_mapped);
}

void LargeBlock::Populate(size_t offset, size_t bytes) {
    if (!m_data || offset >= m_mapped || bytes == 0)
        return;
    const size_t page = PageBytes();
    const size_t first = offset / page * page;
    // Offset 5000 with 4000 bytes covers 4096 to 12288, two pages of 4096.
    const size_t end = std::min(m_mapped, (offset + bytes + page - 1) / page * page);
    if (madvise(m_data + first, end - first, MADV_POPULATE_WRITE) == 0)
        return;
    // A system without it: a write to every page, of what it holds, has the same effect.
    for (size_t at = first; at < end; at += page) {
        // Being volatile keeps the compiler from dropping a write that changes nothing.
        volatile uint8_t* byte = m_data + at;
        *byte = *byte;
    }
}

void LargeBlock::Reset() {
    if (m_data)
        munmap(m_data, m_mapped);
    m_data = nullptr;
    m_size = 0;
    m_mapped = 0;
}
