#include "platform/io/LargeBlock.h"

#include <algorithm>
#include <utility>
#include <windows.h>

namespace {

constexpr size_t kLargePage = size_t(2) << 20;

size_t PageBytes() {
    static const size_t bytes = [] {
        SYSTEM_INFO info{};
        ::GetSystemInfo(&info);
        return info.dwPageSize > 0 ? size_t(info.dwPageSize) : size_t(4096);
    }();
    return bytes;
}

// Where a range of the large pages' size is free: a reservation that long and more is made and
// given back, and the block made at the first bound inside it, unless another thread took it
// meanwhile.
void* AllocateOnLargePageBound(size_t length) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        void* reserved = ::VirtualAlloc(nullptr, length + kLargePage, MEM_RESERVE, PAGE_NOACCESS);
        if (!reserved)
            return nullptr;
        const uintptr_t start = reinterpret_cast<uintptr_t>(reserved);
        void* const bound = reinterpret_cast<void*>((start + kLargePage - 1) / kLargePage * kLargePage);
        ::VirtualFree(reserved, 0, MEM_RELEASE);
        if (void* block = ::VirtualAlloc(bound, length, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE))
            return block;
    }
    return nullptr;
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

// Large pages themselves need a privilege an ordinary user lacks: the block starts on their bound,
// in ordinary pages, where the system may still keep it in large ones.
bool LargeBlock::Allocate(size_t bytes, bool largePages) {
    Reset();
    const size_t page = PageBytes();
    if (bytes == 0 || bytes > SIZE_MAX - page - kLargePage)
        return false;
    const size_t length = (bytes + page - 1) / page * page;
    void* mapped = largePages ? AllocateOnLargePageBound(length) : nullptr;
    if (!mapped)
        mapped = ::VirtualAlloc(nullptr, length, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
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
