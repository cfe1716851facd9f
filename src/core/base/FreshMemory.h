#pragma once

#include <atomic>
#include <cstddef>
#include <thread>

// A large block a run is about to fill (thousands of queue items, jobs), faulted in ahead of the filling: a
// helper thread faults it in from its end, a stretch of pages with each call, while the caller writes it from its
// start, instead of one page fault for each 4 KiB the caller reaches. The block must outlive this object, whose
// end waits for the helper.
class FreshMemory {
public:
    FreshMemory(void* begin, std::size_t bytes);
    ~FreshMemory();
    FreshMemory(const FreshMemory&) = delete;
    FreshMemory& operator=(const FreshMemory&) = delete;

private:
    std::atomic<bool> m_filled{false};
    std::thread m_helper;
};
