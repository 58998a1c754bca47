/*
 * Keeps one failure reason per thread: the first one noted stays until it is cleared, and reading
 * leaves it set.
 */
#include "platform/raster/AllocationFailure.h"

namespace {

thread_local AllocationFailure t_failure = AllocationFailure::None;

} // namespace

void NoteAllocationFailure(AllocationFailure failure) {
    if (t_failure == AllocationFailure::None)
        t_failure = failure;
}

AllocationFailure LastAllocationFailure() {
    return t_failure;
}

void ClearAllocationFailure() {
    t_failure = AllocationFailure::None;
}
