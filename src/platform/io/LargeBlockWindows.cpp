#include "platform/io/LargeBlock.h"

#include <algorithm>
#include <utility>
#include <windows.h>

namespace {

size_t PageBytes() {
    static const size_t bytes = [] {
        SYSTEM_INFO info{};
        ::GetSystemInfo(&info);
        return info.dwPageSize > 0 ? size_t(info.dwPageSize) : size_t(4096);
    }();
    return bytes;
}

} // namespace

LargeBlock::LargeBlock(LargeBlock&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_mapped(std::exchange(other.m_mapped, 0)) {}

LargeBlock& LargeBlock::operator=(LargeBlock&& other) noexcept {
    if (this != &other) {
        Reset();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_mapped = std::exchange(other.m_mapped, 0);
    }
    return *this;
}

// Large pages need a privilege an ordinary user lacks: the block is made of ordinary pages then.
bool LargeBlock::Allocate(size_t bytes, bool /*largePages*/) {
    Reset();
    const size_t page = PageBytes();
    if (bytes == 0 || bytes > SIZE_MAX - page)
        return false;
    const size_t length = (bytes + page - 1) / page * page;
    void* mapped = ::VirtualAlloc(nullptr, length, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!mapped)
        return false;
    m_data = static_cast<uint8_t*>(mapped);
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
    const size_t end = std::min(m_mapped, (offset + bytes + page - 1) / page * page);
    WIN32_MEMORY_RANGE_ENTRY range{m_data + first, end - first};
    // Where the system cannot fetch them ahead, a write to every page, of what it holds, does.
    if (::PrefetchVirtualMemory(::GetCurrentProcess(), 1, &range, 0))
        return;
    for (size_t at = first; at < end; at += page) {
        volatile uint8_t* cell = m_data + at;
        *cell = *cell;
    }
}

void LargeBlock::Reset() {
    if (m_data)
        ::VirtualFree(m_data, 0, MEM_RELEASE);
    m_data = nullptr;
    m_size = 0;
    m_mapped = 0;
}
