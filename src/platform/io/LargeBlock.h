#pragma once

#include <cstddef>
#include <cstdint>

// Zero-filled memory in a mapping of its own, for big tables and stores of pictures. Its pages come
// from the system as they are first touched, or all at once by Populate: far cheaper than a fault
// for every page, and a table read before it is written then never has its pages copied on the
// first write, which stops every thread of the process to drop their address caches.
class LargeBlock {
public:
    LargeBlock() = default;
    ~LargeBlock() { Reset(); }
    LargeBlock(const LargeBlock&) = delete;
    LargeBlock& operator=(const LargeBlock&) = delete;
    LargeBlock(LargeBlock&& other) noexcept;
    LargeBlock& operator=(LargeBlock&& other) noexcept;

    // False, with nothing held, when the memory cannot be had. With `largePages` the block is asked
    // to be kept in the system's large pages (2 MB), where it has them, for a table read at random
    // all over: one address-cache entry then covers what would take 512.
    [[nodiscard]] bool Allocate(size_t bytes, bool largePages = false);
    void Reset();
    // Gives the block all its pages now, ready to be written; or those holding `bytes` from `offset`.
    void Populate();
    void Populate(size_t offset, size_t bytes);

    uint8_t* Data() const { return m_data; }
    size_t Size() const { return m_size; }
    explicit operator bool() const { return m_data != nullptr; }

private:
    uint8_t* m_data = nullptr;
    size_t m_size = 0;   // as asked
    size_t m_mapped = 0; // the whole mapping, whole pages
};
