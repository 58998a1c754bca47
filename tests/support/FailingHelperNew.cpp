// Preloaded into tarvo-cli by the command-line tests: every allocation through operator new on a
// thread named as TARVO_FAIL_NEW_ON says fails as it does when memory has run out. Other threads
// allocate as usual.

#include <cstdlib>
#include <cstring>
#include <new>

#include <pthread.h>

namespace {

bool FailsHere() {
    static const char* const failing = std::getenv("TARVO_FAIL_NEW_ON");
    if (!failing)
        return false;
    char name[16] = {};
    return pthread_getname_np(pthread_self(), name, sizeof name) == 0 && std::strcmp(name, failing) == 0;
}

void* Allocate(std::size_t size) {
    if (FailsHere())
        return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}

} // namespace

void* operator new(std::size_t size) {
    if (void* block = Allocate(size))
        return block;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size) {
    if (void* block = Allocate(size))
        return block;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}

void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete[](void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
