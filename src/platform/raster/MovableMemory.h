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
