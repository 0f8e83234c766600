/*
 * Maps anonymous memory at a chosen alignment by mapping bytes plus alignment, then unmapping the
 * unaligned head and the unused tail.
 */
#include "platform/PageMemory.h"

#include <cstdint>
#include <new>

#include <sys/mman.h>

namespace platform {

void* mapAlignedBlock(size_t bytes, size_t alignment) {
    const uintptr_t size = uintptr_t(bytes);
    // Mapped with room to spare, then trimmed to the aligned part.
    void* raw = ::mmap(nullptr, size + alignment, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    // Rounding up needs alignment to be a power of two. With alignment 0x200000 and a mapping at
    // 0x100000, aligned is 0x200000, and 0x100000 head bytes and 0x100000 tail bytes are unmapped.
    const uintptr_t aligned = (start + alignment - 1) & ~uintptr_t(alignment - 1);
    if (aligned > start)
        ::munmap(raw, aligned - start);
    const uintptr_t end = start + size + alignment;
    if (end > aligned + size)
        ::munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
    ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void unmapBlock(void* block, size_t bytes) {
    ::munmap(block, bytes);
}

} // namespace platform
