/*
 * Each handle is the address of a small heap header that points to a separate zeroed buffer, and
 * the other calls work through that header. A null handle is accepted by all of them.
 */
#include "platform/raster/MovableMemory.h"

#include "platform/raster/AllocationFailure.h"

#include <cstdlib>
#include <new>

struct MovableBlock {
    uint8_t* data = nullptr;
    size_t size = 0;
    int locks = 0;
};

HMOVABLE BlockAlloc(size_t bytes) {
    if (bytes == 0)
        return nullptr;
    if (bytes > kMaxBlockBytes) {
        NoteAllocationFailure(AllocationFailure::TooLarge);
        return nullptr;
    }
    auto* block = new (std::nothrow) MovableBlock;
    if (!block) {
        NoteAllocationFailure(AllocationFailure::OutOfMemory);
        return nullptr;
    }
    block->data = static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (!block->data) {
        NoteAllocationFailure(AllocationFailure::OutOfMemory);
        // The header goes too, since no handle to it has been handed out yet.
        delete block;
        return nullptr;
    }
    block->size = bytes;
    return block;
}

void BlockFree(HMOVABLE block) {
    if (!block)
        return;
    std::free(block->data);
    delete block;
}

void* BlockLock(HMOVABLE block) {
    if (!block)
        return nullptr;
    // Only a count: BlockFree releases the data whatever it says.
    ++block->locks;
    return block->data;
}

void BlockUnlock(HMOVABLE block) {
    // A surplus unlock leaves the count at 0.
    if (block && block->locks > 0)
        --block->locks;
}

size_t BlockSize(HMOVABLE block) {
    return block ? block->size : 0;
}

int BlockLockCount(HMOVABLE block) {
    return block ? block->locks : 0;
}
