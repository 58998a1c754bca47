#pragma once

// Why the last pixel or block allocation failed, kept per thread like the writers' reasons (this
// layer links nothing, so the front end reads both). Cleared when a command starts.
enum class AllocationFailure {
    None,
    TooLarge,    // the size asked for is beyond what a block holds
    OutOfMemory, // the memory could not be had
};

// Notes why an allocation failed; the first reason since the last clearing is kept.
void NoteAllocationFailure(AllocationFailure failure);
AllocationFailure LastAllocationFailure();
void ClearAllocationFailure();
