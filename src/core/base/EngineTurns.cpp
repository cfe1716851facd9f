#include "base/EngineTurns.h"

#include <QScopeGuard>

#include <algorithm>
#include <chrono>
#include <utility>

EngineTurns::EngineTurns(int count)
    : m_free(static_cast<size_t>(std::max(1, count)))
    , m_count(std::max(1, count))
{
}

std::shared_ptr<EngineTurns::Job> EngineTurns::join()
{
    std::lock_guard lock(m_lock);
    return std::make_shared<Job>(shared_from_this(), m_joined++);
}

bool EngineTurns::waitFor(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready,
                          const std::function<bool()>& isCancelled)
{
    // The token says nothing when it is set: looked at as often as the engine's answers are.
    constexpr std::chrono::milliseconds poll(50);
    while (!ready()) {
        if (isCancelled && isCancelled()) {
            return false;
        }
        m_changed.wait_for(lock, poll);
    }
    return true;
}

void EngineTurns::count(Job& job)
{
    if (std::exchange(job.m_counted, true)) {
        return;
    }
    m_countedAhead.insert(job.m_sequence);
    while (!m_countedAhead.empty() && *m_countedAhead.begin() == m_nextFirst) {
        m_countedAhead.erase(m_countedAhead.begin());
        ++m_nextFirst;
    }
}

EngineTurns::Job::Job(std::shared_ptr<EngineTurns> turns, long long sequence)
    : m_turns(std::move(turns))
    , m_sequence(sequence)
{
}

bool EngineTurns::Job::take(const std::function<bool()>& isCancelled)
{
    // The job after this one may be waiting for it to take its first.
    const auto wake = qScopeGuard([this] { m_turns->m_changed.notify_all(); });
    std::unique_lock lock(m_turns->m_lock);
    // In the order the jobs joined, so a job begun ahead never renders before the one it follows.
    const auto ready = [this] { return !m_turns->m_free.empty() && (m_counted || m_sequence == m_turns->m_nextFirst); };
    if (!m_turns->waitFor(lock, ready, isCancelled)) {
        return false;
    }
    const std::shared_ptr<Job> giver = m_turns->m_free.front().lock();
    m_turns->m_free.pop_front();
    m_holding = true;
    m_turns->count(*this);
    // Only a job started earlier is waited for, so no two jobs ever wait for each other.
    m_earlier = giver && giver->m_sequence < m_sequence ? giver : nullptr;
    return true;
}

bool EngineTurns::Job::queueBehind()
{
    std::lock_guard lock(m_turns->m_lock);
    if (m_turns->m_count != 1 || !m_turns->m_free.empty() || m_turns->m_queued || m_holding ||
        !(m_counted || m_sequence == m_turns->m_nextFirst)) {
        return false;
    }
    m_turns->m_queued = this;
    m_turns->count(*this);
    return true;
}

void EngineTurns::Job::awaitPassed()
{
    std::unique_lock lock(m_turns->m_lock);
    // Not cancellable: the holder passes it on however its request ends.
    m_turns->waitFor(lock, [this] { return m_holding; }, {});
}

void EngineTurns::Job::give()
{
    {
        std::lock_guard lock(m_turns->m_lock);
        if (!m_holding) {
            return;
        }
        m_holding = false;
        if (Job* next = std::exchange(m_turns->m_queued, nullptr)) {
            next->m_holding = true;
            next->m_earlier = m_sequence < next->m_sequence ? shared_from_this() : nullptr;
        } else {
            m_turns->m_free.push_back(weak_from_this());
        }
    }
    m_turns->m_changed.notify_all();
}

bool EngineTurns::Job::awaitEarlier(const std::function<bool()>& isCancelled)
{
    std::unique_lock lock(m_turns->m_lock);
    const std::shared_ptr<Job> earlier = std::exchange(m_earlier, nullptr);
    return !earlier || m_turns->waitFor(
                           lock, [&earlier] { return earlier->m_ended; }, isCancelled);
}

void EngineTurns::Job::end()
{
    {
        std::lock_guard lock(m_turns->m_lock);
        m_ended = true;
        m_turns->count(*this);
    }
    m_turns->m_changed.notify_all();
}
