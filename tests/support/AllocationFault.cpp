#include "support/AllocationFault.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace linemender::testing {
namespace {

std::atomic<std::size_t> armedSize{0};  // 0: nothing armed
std::atomic<unsigned> skipsLeft{0};
std::atomic<bool> happened{false};

// One-shot: only the first allocation large enough after the skipped ones is refused.
bool RefuseAllocation(std::size_t size) {
    std::size_t armed = armedSize.load(std::memory_order_relaxed);
    if (armed == 0 || size < armed) return false;
    for (unsigned skips = skipsLeft.load(); skips > 0;) {
        if (skipsLeft.compare_exchange_weak(skips, skips - 1)) return false;
    }
    if (!armedSize.compare_exchange_strong(armed, 0)) return false;
    happened = true;
    return true;
}

void* Allocate(std::size_t size) {
    if (RefuseAllocation(size)) return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

void FailNextAllocationOfAtLeast(std::size_t bytes, unsigned skip) {
    happened = false;
    skipsLeft = skip;
    armedSize = bytes == 0 ? 1 : bytes;
}

void ClearAllocationFault() {
    armedSize = 0;
}

bool AllocationFaultHappened() {
    return happened;
}

}  // namespace linemender::testing

// Every plain form is replaced together, so memory is always freed by the allocator that made it.
void* operator new(std::size_t size) {
    if (void* memory = linemender::testing::Allocate(size)) return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* memory = linemender::testing::Allocate(size)) return memory;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return linemender::testing::Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return linemender::testing::Allocate(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
