#pragma once

#include <cstddef>

// Large blocks a run fills at once (thousands of queue items, jobs) are faulted in together: one call
// instead of a page fault for each 4 KiB as the block is first written.
namespace FreshMemory {
void prepare(void* begin, std::size_t bytes);
}
