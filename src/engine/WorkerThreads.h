#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

// Threads kept for the engine's whole session: a task runs on an idle one, or on a new one when
// all are busy, so a request creates no thread (the engine meters one request at a time, so one
// thread serves them all). Idle threads wait without cost and are joined when the pool ends.
class WorkerThreads {
public:
    WorkerThreads() = default;
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // The process's pool, made on first use.
    static WorkerThreads& session();

    // Runs `task` on a thread of the pool; it must not throw. The future is ready once the task has
    // returned and its thread is free for the next one.
    std::future<void> start(std::function<void()> task);

private:
    struct Job {
        std::function<void()> task;
        std::promise<void> done;
    };
    void serve();

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Job> m_tasks;
    std::size_t m_idle = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};
