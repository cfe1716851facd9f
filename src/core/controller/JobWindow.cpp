#include "controller/JobWindow.h"

#include <QThreadPool>

#include <algorithm>
#include <utility>

std::shared_ptr<JobWindow> JobWindow::run(QThreadPool* pool, QObject* context, int width, CancellationTokenPtr token,
                                          qsizetype count, Begin begin, std::function<void()> finished,
                                          const QSet<qsizetype>& held, Settle settle, const QSet<qsizetype>& gated,
                                          Admit admit)
{
    if (count <= 0) {
        return nullptr;
    }
    auto window = std::make_shared<JobWindow>(pool, context, width, std::move(token), count, std::move(begin),
                                              std::move(finished), held, std::move(settle), gated, std::move(admit));
    window->startWhileRoom();
    // Every job settled at once: the end follows through the context's queue, after run() has returned.
    if (window->m_inFlight == 0 && !window->m_continuing) {
        window->m_continuing = true;
        window->m_post.post([window] {
            window->m_continuing = false;
            window->endIfDone();
        });
    }
    return window;
}

JobWindow::JobWindow(QThreadPool* pool, QObject* context, int width, CancellationTokenPtr token, qsizetype count,
                     Begin begin, std::function<void()> finished, const QSet<qsizetype>& held, Settle settle,
                     const QSet<qsizetype>& gated, Admit admit)
    : m_pool(pool)
    , m_post(context)
    , m_width(std::max(1, width))
    , m_token(std::move(token))
    , m_count(count)
    , m_begin(std::move(begin))
    , m_settle(std::move(settle))
    , m_admit(std::move(admit))
    , m_finished(std::move(finished))
    , m_held(held)
    , m_waiting(held)
    , m_gated(gated)
    , m_inFlight(int(held.size()))
{
}

JobWindow::~JobWindow() = default;

void JobWindow::release(qsizetype index)
{
    if (!m_waiting.remove(index)) {
        return;
    }
    if (m_token->isCancelled()) {
        --m_inFlight;
        endIfDone();
        return;
    }
    start(index);
}

void JobWindow::open(qsizetype index)
{
    if (!m_gated.remove(index)) {
        return;
    }
    m_opened.append(index);
    m_everOpened.insert(index);
    startWhileRoom();
    endIfDone();
}

bool JobWindow::hasUnstarted()
{
    while (m_next < m_count && (m_held.contains(m_next) || m_gated.contains(m_next) || m_everOpened.contains(m_next))) {
        ++m_next;
    }
    return m_next < m_count;
}

std::optional<qsizetype> JobWindow::nextIndex()
{
    if (!m_opened.isEmpty()) {
        return m_opened.first();
    }
    return hasUnstarted() ? std::optional(m_next) : std::nullopt;
}

void JobWindow::take(qsizetype index)
{
    if (!m_opened.isEmpty() && m_opened.first() == index) {
        m_opened.removeFirst();
    } else {
        ++m_next;
    }
}

void JobWindow::startWhileRoom()
{
    // Settled jobs are delivered here, a bounded streak at a time: the rest follow through the context's
    // queue, so a long run of them never holds its thread.
    constexpr int settledStreak = 64;
    int settled = 0;
    settleAheadAfterCancel();
    while (!m_continuing && !m_token->isCancelled() && m_inFlight < m_width) {
        if (m_ahead) {
            admitAhead();
            continue;
        }
        const std::optional<qsizetype> index = nextIndex();
        if (!index) {
            break;
        }
        if (m_settle) {
            if (settled == settledStreak) {
                m_continuing = true;
                m_post.post([self = shared_from_this()] {
                    self->m_continuing = false;
                    self->startWhileRoom();
                    self->endIfDone();
                });
                return;
            }
            if (const Delivery delivery = m_settle(*index)) {
                take(*index);
                ++settled;
                delivery();
                continue;
            }
        }
        take(*index);
        ++m_inFlight;
        start(*index);
    }
    beginAhead();
}

void JobWindow::beginAhead()
{
    if (!m_admit || m_ahead || m_continuing || m_token->isCancelled() || m_inFlight < m_width) {
        return;
    }
    const std::optional<qsizetype> index = nextIndex();
    if (!index) {
        return;
    }
    take(*index);
    // One the record settles waits as it is: delivered now, it would overtake the jobs still running.
    if (m_settle) {
        if (Delivery delivery = m_settle(*index)) {
            m_ahead = Ahead{*index, true, true, std::move(delivery)};
            return;
        }
    }
    m_ahead = Ahead{*index, false, false, {}};
    start(*index, false);
}

void JobWindow::admitAhead()
{
    Ahead ahead = std::move(*m_ahead);
    m_ahead.reset();
    if (ahead.settled) {
        ahead.delivery();
        return;
    }
    m_admit(ahead.index);
    if (!ahead.back) {
        ++m_inFlight;
    } else if (ahead.delivery) {
        ahead.delivery();
    }
}

void JobWindow::settleAheadAfterCancel()
{
    if (!m_ahead || !m_token->isCancelled() || !m_ahead->back) {
        return;
    }
    Ahead ahead = std::move(*m_ahead);
    m_ahead.reset();
    // A job settled by the record was never reached; one that ran says how it ended.
    if (!ahead.settled && ahead.delivery) {
        ahead.delivery();
    }
}

void JobWindow::start(qsizetype index, bool admitted)
{
    Work work = m_begin(index);
    if (admitted && m_admit) {
        m_admit(index);
    }
    m_pool->start([self = shared_from_this(), index, work = std::move(work)] {
        Delivery delivery = work();
        self->m_post.post([self, index, delivery = std::move(delivery)] { self->returned(index, delivery); });
    });
}

void JobWindow::returned(qsizetype index, const Delivery& delivery)
{
    if (m_ahead && !m_ahead->settled && m_ahead->index == index) {
        m_ahead->back = true;
        m_ahead->delivery = delivery;
        settleAheadAfterCancel();
        endIfDone();
        return;
    }
    deliver(delivery);
}

void JobWindow::deliver(const Delivery& delivery)
{
    --m_inFlight;
    if (delivery) {
        delivery();
    }
    startWhileRoom();
    endIfDone();
}

void JobWindow::endIfDone()
{
    settleAheadAfterCancel();
    const bool allReached = !hasUnstarted() && m_opened.isEmpty() && m_gated.isEmpty();
    if (m_inFlight == 0 && !m_ahead && !m_continuing && (m_token->isCancelled() || allReached) && m_finished) {
        // Once: a window that has ended starts nothing more.
        const std::function<void()> finished = std::exchange(m_finished, {});
        finished();
    }
}
