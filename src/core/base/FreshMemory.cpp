#include "base/FreshMemory.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace FreshMemory {

void prepare(void* begin, std::size_t bytes)
{
    static const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    // Only whole pages inside the block: the pages at its ends may hold other allocations.
    const std::uintptr_t first = (std::uintptr_t(begin) + page - 1) & ~(page - 1);
    const std::uintptr_t last = (std::uintptr_t(begin) + bytes) & ~(page - 1);
    if (last <= first) {
        return;
    }
    // Advice only: a kernel without it (before 5.14) leaves the pages to be faulted one by one.
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
}

} // namespace FreshMemory
