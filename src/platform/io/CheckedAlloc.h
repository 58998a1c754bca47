#pragma once

#include "platform/io/OutputError.h"

#include <cstddef>
#include <new>
#include <stdexcept>
#include <vector>

// Sizes a vector whose size a file decides: false, with the vector as it was and "out of memory"
// noted, when the memory cannot be had, where a plain resize would end the program.
template <class T>
[[nodiscard]] bool TryResize(std::vector<T>& vector, size_t size) noexcept {
    try {
        vector.resize(size);
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    NoteOutputError(OutputError::OutOfMemory);
    return false;
}
