#pragma once

#include <cstddef>

namespace platform {

// Zeroed memory straight from the system, aligned to alignment (a power of two) and marked for huge pages
// where the system offers them. Throws std::bad_alloc.
void* mapAlignedBlock(size_t bytes, size_t alignment);
// Gives back a block of mapAlignedBlock (bytes as mapped).
void unmapBlock(void* block, size_t bytes);

} // namespace platform
