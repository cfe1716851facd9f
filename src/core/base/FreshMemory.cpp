#include "base/FreshMemory.h"

#include <cstdint>
#include <sys/mman.h>
#include <system_error>
#include <unistd.h>

namespace {

// Below this a helper costs more than the faults it saves.
constexpr std::size_t smallestBlock = 1 << 20;
constexpr std::uintptr_t stretch = 256 * 1024;

} // namespace

FreshMemory::FreshMemory(void* begin, std::size_t bytes)
{
    if (bytes < smallestBlock) {
        return;
    }
    static const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    // Only whole pages inside the block: the pages at its ends may hold other allocations.
    const std::uintptr_t first = (std::uintptr_t(begin) + page - 1) & ~(page - 1);
    const std::uintptr_t last = (std::uintptr_t(begin) + bytes) & ~(page - 1);
    try {
        m_helper = std::thread([this, first, last] {
            // Backwards, so the helper and the caller meet once rather than fault the same pages.
            for (std::uintptr_t end = last; end > first && !m_filled.load(std::memory_order_relaxed);) {
                const std::uintptr_t start = end - first > stretch ? end - stretch : first;
                // Advice only: a kernel without it (before 5.14) leaves the pages to be faulted as they are written.
                if (::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE) != 0) {
                    return;
                }
                end = start;
            }
        });
    } catch (const std::system_error&) {
        // No thread to spare: the pages are faulted as they are written.
    }
}

FreshMemory::~FreshMemory()
{
    m_filled.store(true, std::memory_order_relaxed);
    if (m_helper.joinable()) {
        m_helper.join();
    }
}
