#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

// The turns a run's jobs take at the engines: at most `count` requests of the run are under way at once. The run
// keeps a job more than that in flight, so its request goes out the moment an answer frees a turn, while the job
// that had the turn still places its output. A job that took over another's turn has its answer handed back only
// once that job has ended, so outputs are placed and recorded in the order they would be one job at a time. A job
// takes its first turn only after every job that joined before it has taken one or ended.
class EngineTurns : public std::enable_shared_from_this<EngineTurns> {
public:
    // One job's part in the run's turns; its requests take and give them on the job's thread.
    class Job : public std::enable_shared_from_this<Job> {
    public:
        Job(std::shared_ptr<EngineTurns> turns, long long sequence);

        // Waits for a free turn; false when `isCancelled` said so first.
        bool take(const std::function<bool()>& isCancelled);
        // With one turn held by another job and no other waiting: becomes the job it passes to, and true. The
        // caller has sent its request ahead to the holder's engine meanwhile.
        bool queueBehind();
        // After queueBehind, waits until the turn has passed to this job.
        void awaitPassed();
        // Gives the turn back as the answer arrives, to the job queued behind when there is one.
        void give();
        // Waits until the job this one took its last turn from has ended; false when cancelled first.
        bool awaitEarlier(const std::function<bool()>& isCancelled);
        // The job is over: whoever took a turn from it may go on.
        void end();
        const EngineTurns* run() const { return m_turns.get(); }

    private:
        friend class EngineTurns;
        std::shared_ptr<EngineTurns> m_turns;
        long long m_sequence;
        bool m_ended = false;
        bool m_holding = false;
        // It has taken a turn or ended: the jobs after it may take theirs.
        bool m_counted = false;
        // The job that gave up the turn this one holds or held last, when it started before this one.
        std::shared_ptr<Job> m_earlier;
    };

    explicit EngineTurns(int count);
    int count() const { return m_count; }

    // A job of the run, in the order the jobs start.
    std::shared_ptr<Job> join();

private:
    // Waits on the lock until `ready`, checking `isCancelled` every 50 ms; false when cancelled first.
    bool waitFor(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready,
                 const std::function<bool()>& isCancelled);
    // Under the lock: `job` has taken its first turn or ended.
    void count(Job& job);

    std::mutex m_lock;
    std::condition_variable m_changed;
    // Each free turn with the job that gave it up last (none for a turn not used yet; a job gone has ended).
    std::deque<std::weak_ptr<Job>> m_free;
    const int m_count;
    Job* m_queued = nullptr;
    long long m_joined = 0;
    // Every job joined before this one has taken a turn or ended; those after it that have are kept aside.
    long long m_nextFirst = 0;
    std::set<long long> m_countedAhead;
};

using EngineTurnsPtr = std::shared_ptr<EngineTurns>;
