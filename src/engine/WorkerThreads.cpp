#include "WorkerThreads.h"

WorkerThreads::~WorkerThreads()
{
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads) {
        thread.join();
    }
}

WorkerThreads& WorkerThreads::session()
{
    static WorkerThreads pool;
    return pool;
}

std::future<void> WorkerThreads::start(std::function<void()> task)
{
    std::lock_guard lock(m_lock);
    m_tasks.push_back(Job{std::move(task), {}});
    std::future<void> done = m_tasks.back().done.get_future();
    // Every idle thread may already be spoken for by tasks queued before this one.
    if (m_tasks.size() > m_idle) {
        m_threads.emplace_back([this] { serve(); });
    } else {
        m_wake.notify_one();
    }
    return done;
}

void WorkerThreads::serve()
{
    std::unique_lock lock(m_lock);
    ++m_idle;
    for (;;) {
        m_wake.wait(lock, [this] { return !m_tasks.empty() || m_stopping; });
        if (m_tasks.empty()) {
            return;
        }
        Job job = std::move(m_tasks.front());
        m_tasks.pop_front();
        --m_idle;
        lock.unlock();
        job.task();
        job.task = nullptr;
        lock.lock();
        // Idle again before the owner hears of it, so its next task finds this thread free.
        ++m_idle;
        job.done.set_value();
    }
}
