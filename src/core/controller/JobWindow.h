#pragma once

#include "base/CancellationToken.h"
#include "controller/ContextPost.h"

#include <QtGlobal>

#include <functional>
#include <memory>

class QObject;
class QThreadPool;

// Keeps up to `width` jobs of a run in flight on the controller's pool, starts
// the next when one finishes and delivers each result on the context's thread.
// Once the token is cancelled no further job starts; those in flight still
// deliver, and `finished` follows the last of them. Results that arrive after
// the context is gone are dropped.
class JobWindow : public std::enable_shared_from_this<JobWindow> {
public:
    // Runs on the context's thread once the result has arrived.
    using Delivery = std::function<void()>;
    // Runs on a pool thread; what it returns carries its result back.
    using Work = std::function<Delivery()>;
    // Called on the context's thread when job `index` starts.
    using Begin = std::function<Work(qsizetype index)>;

    // Does nothing for an empty run: `finished` is for runs that started a job.
    static void run(QThreadPool* pool, QObject* context, int width, CancellationTokenPtr token, qsizetype count,
                    Begin begin, std::function<void()> finished);

    JobWindow(QThreadPool* pool, QObject* context, CancellationTokenPtr token, qsizetype count, Begin begin,
              std::function<void()> finished);
    ~JobWindow();

private:
    void startNext();
    void deliver(const Delivery& delivery);

    QThreadPool* m_pool;
    ContextPost m_post;
    CancellationTokenPtr m_token;
    qsizetype m_count;
    Begin m_begin;
    std::function<void()> m_finished;
    qsizetype m_next = 0;
    int m_inFlight = 0;
};
