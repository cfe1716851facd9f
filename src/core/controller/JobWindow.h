#pragma once

#include "base/CancellationToken.h"

#include <QMetaObject>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <mutex>

class QObject;
class QThreadPool;

// Posts calls from pool threads to the context's thread while the context lives; calls posted after
// it is gone are dropped.
class ContextPost {
public:
    explicit ContextPost(QObject* context);
    ~ContextPost();
    ContextPost(const ContextPost&) = delete;
    ContextPost& operator=(const ContextPost&) = delete;

    void post(std::function<void()> call) const;

private:
    struct Mailbox {
        std::mutex lock;
        QObject* context = nullptr;
    };
    std::shared_ptr<Mailbox> m_mailbox;
    QMetaObject::Connection m_contextGone;
};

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
    // The context while it lives; a job's thread posts to it only under the lock.
    struct Mailbox {
        std::mutex lock;
        QObject* context = nullptr;
    };

    void startNext();
    void deliver(const Delivery& delivery);

    QThreadPool* m_pool;
    std::shared_ptr<Mailbox> m_mailbox;
    QMetaObject::Connection m_contextGone;
    CancellationTokenPtr m_token;
    qsizetype m_count;
    Begin m_begin;
    std::function<void()> m_finished;
    qsizetype m_next = 0;
    int m_inFlight = 0;
};
