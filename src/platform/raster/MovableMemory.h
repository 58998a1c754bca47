#pragma once

#include <cstddef>
#include <cstdint>

// Movable memory blocks: allocated by size, locked only around each use. A handle is opaque; the
// pointer a lock returns is valid until the matching unlock. Allocation is checked and zero-filled,
// and a block larger than kMaxBlockBytes is refused, so absurd sizes from files fail cleanly.

struct MovableBlock;
using HMOVABLE = MovableBlock*;

constexpr size_t kMaxBlockBytes = size_t(512) << 20;

// nullptr when the size is 0, above the limit, or cannot be allocated.
[[nodiscard]] HMOVABLE BlockAlloc(size_t bytes);
void BlockFree(HMOVABLE block);
// nullptr for a null handle.
void* BlockLock(HMOVABLE block);
void BlockUnlock(HMOVABLE block);
size_t BlockSize(HMOVABLE block);
int BlockLockCount(HMOVABLE block);

// Locks a block for the life of the object.
template <typename T>
class BlockLocker {
public:
    explicit BlockLocker(HMOVABLE block) : m_block(block), m_ptr(static_cast<T*>(BlockLock(block))) {}
    ~BlockLocker() {
        if (m_ptr)
            BlockUnlock(m_block);
    }
    BlockLocker(const BlockLocker&) = delete;
    BlockLocker& operator=(const BlockLocker&) = delete;

    T* get() const { return m_ptr; }
    HMOVABLE Handle() const { return m_block; }
    T* operator->() const { return m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }

private:
    HMOVABLE m_block;
    T* m_ptr;
};

// Owns a block: frees it when destroyed, reset or given another.
class UniqueBlock {
public:
    UniqueBlock() = default;
    explicit UniqueBlock(HMOVABLE block) : m_block(block) {}
    ~UniqueBlock() { BlockFree(m_block); }
    UniqueBlock(UniqueBlock&& other) noexcept : m_block(other.release()) {}
    UniqueBlock& operator=(UniqueBlock&& other) noexcept {
        reset(other.release());
        return *this;
    }
    UniqueBlock(const UniqueBlock&) = delete;
    UniqueBlock& operator=(const UniqueBlock&) = delete;

    HMOVABLE get() const { return m_block; }
    void reset(HMOVABLE block = nullptr) {
        if (block != m_block)
            BlockFree(m_block);
        m_block = block;
    }
    HMOVABLE release() {
        HMOVABLE block = m_block;
        m_block = nullptr;
        return block;
    }
    explicit operator bool() const { return m_block != nullptr; }
    friend bool operator==(const UniqueBlock& block, std::nullptr_t) { return block.m_block == nullptr; }

private:
    HMOVABLE m_block = nullptr;
};
