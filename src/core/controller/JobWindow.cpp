#include "controller/JobWindow.h"

#include <QThreadPool>

#include <algorithm>
#include <utility>

std::shared_ptr<JobWindow> JobWindow::run(QThreadPool* pool, QObject* context, int width, CancellationTokenPtr token,
                                          qsizetype count, Begin begin, std::function<void()> finished,
                                          const QSet<qsizetype>& held, Settle settle, const QSet<qsizetype>& gated)
{
    if (count <= 0) {
        return nullptr;
    }
    auto window = std::make_shared<JobWindow>(pool, context, width, std::move(token), count, std::move(begin),
                                              std::move(finished), held, std::move(settle), gated);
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
                     const QSet<qsizetype>& gated)
    : m_pool(pool)
    , m_post(context)
    , m_width(std::max(1, width))
    , m_token(std::move(token))
    , m_count(count)
    , m_begin(std::move(begin))
    , m_settle(std::move(settle))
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
    while (!m_continuing && !m_token->isCancelled() && m_inFlight < m_width) {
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
}

void JobWindow::start(qsizetype index)
{
    Work work = m_begin(index);
    m_pool->start([self = shared_from_this(), work = std::move(work)] {
        Delivery delivery = work();
        self->m_post.post([self, delivery = std::move(delivery)] { self->deliver(delivery); });
    });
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
    const bool allReached = !hasUnstarted() && m_opened.isEmpty() && m_gated.isEmpty();
    if (m_inFlight == 0 && !m_continuing && (m_token->isCancelled() || allReached) && m_finished) {
        // Once: a window that has ended starts nothing more.
        const std::function<void()> finished = std::exchange(m_finished, {});
        finished();
    }
}
