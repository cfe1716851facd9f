#pragma once

#include "base/CancellationToken.h"
#include "controller/ContextPost.h"

#include <QSet>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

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
    // Called on the context's thread before Begin: a delivery when job `index` is settled without work (an
    // output already up to date), delivered at once without a slot or a pool thread; none to run the job.
    using Settle = std::function<Delivery(qsizetype index)>;
    // Called on the context's thread when job `index` takes its slot, in a window that starts a job ahead.
    using Admit = std::function<void(qsizetype index)>;

    // Does nothing for an empty run (and returns none): `finished` is for runs that started a job. The jobs in
    // `held` start only at release(): each takes a slot of the width from the start, since what it waits for
    // (a measurement already under way) keeps an engine busy. `settle`, when given, is asked first for each
    // job that is not held. The jobs in `gated` take no slot and are passed over until open(): an opened job
    // starts ahead of those not reached yet, and the window ends only once each has been opened (or on a cancel).
    // With `admit`, one job more than the width is begun while every slot is taken, so its work can get ready;
    // it takes its slot (admit, then its delivery) only when one comes free, as if it had begun then. After a
    // cancel it takes none: its delivery follows as it comes back.
    static std::shared_ptr<JobWindow> run(QThreadPool* pool, QObject* context, int width, CancellationTokenPtr token,
                                          qsizetype count, Begin begin, std::function<void()> finished,
                                          const QSet<qsizetype>& held = {}, Settle settle = {},
                                          const QSet<qsizetype>& gated = {}, Admit admit = {});

    JobWindow(QThreadPool* pool, QObject* context, int width, CancellationTokenPtr token, qsizetype count, Begin begin,
              std::function<void()> finished, const QSet<qsizetype>& held, Settle settle, const QSet<qsizetype>& gated,
              Admit admit);
    ~JobWindow();

    // Starts held job `index` in its slot; after a cancel it only gives the slot up. Once per held job.
    void release(qsizetype index);
    // Lets gated job `index` start as soon as there is room. Once per gated job.
    void open(qsizetype index);

private:
    // The job to start next, if any: an opened one first, else the next one not held or gated.
    std::optional<qsizetype> nextIndex();
    void take(qsizetype index);
    void start(qsizetype index, bool admitted = true);
    void startWhileRoom();
    // Begins the job after the full window's, or settles it, to wait for a slot.
    void beginAhead();
    // The job begun ahead takes the slot that came free (one settled or come back is delivered in it).
    void admitAhead();
    // After a cancel the job begun ahead takes no slot: one settled is dropped, one back is delivered.
    void settleAheadAfterCancel();
    void endIfDone();
    void returned(qsizetype index, const Delivery& delivery);
    void deliver(const Delivery& delivery);
    bool hasUnstarted();

    QThreadPool* m_pool;
    ContextPost m_post;
    int m_width;
    CancellationTokenPtr m_token;
    qsizetype m_count;
    Begin m_begin;
    Settle m_settle;
    Admit m_admit;
    std::function<void()> m_finished;
    QSet<qsizetype> m_held;
    QSet<qsizetype> m_waiting;
    QSet<qsizetype> m_gated;
    // Opened and not started yet, in the order opened; and every job ever opened, which the sequence passes over.
    QList<qsizetype> m_opened;
    QSet<qsizetype> m_everOpened;
    qsizetype m_next = 0;
    int m_inFlight = 0;
    // Set while a continuation of settled jobs waits in the context's queue.
    bool m_continuing = false;
    // The job begun ahead of the full window: running, or settled or come back with its delivery.
    struct Ahead {
        qsizetype index = 0;
        bool settled = false;
        bool back = false;
        Delivery delivery;
    };
    std::optional<Ahead> m_ahead;
};
