/*
 * run starts the first jobs, and each delivery then starts one more, so the number in flight holds
 * until the indexes run out. The counters have no lock: run must be called on the context's
 * thread, where the deliveries also run. The queued lambdas own the window and keep it alive.
 */
#include "controller/JobWindow.h"

#include <QThreadPool>

#include <algorithm>

void JobWindow::run(QThreadPool* pool, QObject* context, int width, CancellationTokenPtr token, qsizetype count,
                    Begin begin, std::function<void()> finished)
{
    if (count <= 0) {
        return;
    }
    auto window =
        std::make_shared<JobWindow>(pool, context, std::move(token), count, std::move(begin), std::move(finished));
    const qsizetype firstStarts = std::min<qsizetype>(count, std::max(1, width));
    for (qsizetype i = 0; i < firstStarts; ++i) {
        window->startNext();
    }
}

JobWindow::JobWindow(QThreadPool* pool, QObject* context, CancellationTokenPtr token, qsizetype count, Begin begin,
                     std::function<void()> finished)
    : m_pool(pool)
    , m_post(context)
    , m_token(std::move(token))
    , m_count(count)
    , m_begin(std::move(begin))
    , m_finished(std::move(finished))
{
}

JobWindow::~JobWindow() = default;

void JobWindow::startNext()
{
    const qsizetype index = m_next++;
    ++m_inFlight;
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
    // Comes after the delivery, which may itself cancel the token, and before the zero test, so
    // that with width 1 `finished` waits for the last job.
    if (!m_token->isCancelled() && m_next < m_count) {
        startNext();
    }
    if (m_inFlight == 0 && m_finished) {
        m_finished();
    }
}
