#pragma once

#include <memory>
#include <mutex>

// A one-way flag shared by the controller, its jobs and their engine requests.
class CancellationToken {
public:
    void cancel()
    {
        std::lock_guard lock(m_lock);
        m_cancelled = true;
    }

    bool isCancelled() const
    {
        std::lock_guard lock(m_lock);
        return m_cancelled;
    }

private:
    mutable std::mutex m_lock;
    bool m_cancelled = false;
};

using CancellationTokenPtr = std::shared_ptr<CancellationToken>;

inline CancellationTokenPtr makeCancellationToken()
{
    return std::make_shared<CancellationToken>();
}
