#pragma once

#include "base/EngineTurns.h"

#include <memory>
#include <mutex>

// A one-way flag shared by the controller, its jobs and their engine requests.
class CancellationToken {
public:
    CancellationToken() = default;
    // A job's own token: cancelled with its run's, its engine requests taking turns as `turn` says.
    CancellationToken(std::shared_ptr<const CancellationToken> run, std::shared_ptr<EngineTurns::Job> turn)
        : m_run(std::move(run))
        , m_turn(std::move(turn))
    {
    }

    void cancel()
    {
        std::lock_guard lock(m_lock);
        m_cancelled = true;
    }

    bool isCancelled() const
    {
        {
            std::lock_guard lock(m_lock);
            if (m_cancelled) {
                return true;
            }
        }
        return m_run && m_run->isCancelled();
    }

    // The job's part in its run's engine turns; none for requests that take no turns.
    EngineTurns::Job* turn() const { return m_turn.get(); }

private:
    mutable std::mutex m_lock;
    bool m_cancelled = false;
    const std::shared_ptr<const CancellationToken> m_run;
    const std::shared_ptr<EngineTurns::Job> m_turn;
};

using CancellationTokenPtr = std::shared_ptr<CancellationToken>;

inline CancellationTokenPtr makeCancellationToken()
{
    return std::make_shared<CancellationToken>();
}
