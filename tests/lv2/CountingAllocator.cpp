/*
 * Replaces the global operator new and delete with versions over malloc and free, and adds up the
 * calls of new while an AllocationCount is alive. The flag and the counter are shared by the whole
 * process, so allocations on other threads count too. A second AllocationCount would reset the
 * running total, and the first one destroyed stops the counting, so their lifetimes must not
 * overlap.
 */
#include "tests/lv2/CountingAllocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> g_Counting{false};
std::atomic<std::size_t> g_Count{0};

void* Allocate(std::size_t size, std::size_t alignment = 0) {
    if (g_Counting.load(std::memory_order_relaxed)) {
        g_Count.fetch_add(1, std::memory_order_relaxed);
    }
    // malloc(0) may return null, which AllocateOrThrow would take for a failure.
    if (size == 0) {
        size = 1;
    }
    // aligned_alloc wants a multiple of the alignment: 100 bytes at alignment 64 become 163 / 64 *
    // 64 = 128.
    void* p = alignment > alignof(std::max_align_t)
                  ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                  : std::malloc(size);
    return p;
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment = 0) {
    void* p = Allocate(size, alignment);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

} // namespace

AllocationCount::AllocationCount() {
    // Zeroed before counting starts, so that no counted call is wiped out.
    g_Count.store(0);
    g_Counting.store(true);
}

AllocationCount::~AllocationCount() {
    g_Counting.store(false);
}

std::size_t AllocationCount::Allocations() const {
    return g_Count.load();
}

void* operator new(std::size_t size) {
    return AllocateOrThrow(size);
}
void* operator new[](std::size_t size) {
    return AllocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new(std::size_t size, std::align_val_t a) {
    return AllocateOrThrow(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
    return AllocateOrThrow(size, static_cast<std::size_t>(a));
}
// free takes memory from both malloc and aligned_alloc, so every form of delete can ignore size
// and alignment.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
