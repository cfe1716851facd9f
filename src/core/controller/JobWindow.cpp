#include "controller/JobWindow.h"

#include <QMetaObject>
#include <QObject>
#include <QThreadPool>

#include <algorithm>

ContextPost::ContextPost(QObject* context)
    : m_mailbox(std::make_shared<Mailbox>())
{
    m_mailbox->context = context;
    m_contextGone = QObject::connect(context, &QObject::destroyed, [mailbox = m_mailbox] {
        std::lock_guard lock(mailbox->lock);
        mailbox->context = nullptr;
    });
}

ContextPost::~ContextPost()
{
    QObject::disconnect(m_contextGone);
}

void ContextPost::post(std::function<void()> call) const
{
    std::lock_guard lock(m_mailbox->lock);
    if (QObject* context = m_mailbox->context) {
        QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
    }
}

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
    , m_mailbox(std::make_shared<Mailbox>())
    , m_token(std::move(token))
    , m_count(count)
    , m_begin(std::move(begin))
    , m_finished(std::move(finished))
{
    m_mailbox->context = context;
    m_contextGone = QObject::connect(context, &QObject::destroyed, [mailbox = m_mailbox] {
        std::lock_guard lock(mailbox->lock);
        mailbox->context = nullptr;
    });
}

JobWindow::~JobWindow()
{
    QObject::disconnect(m_contextGone);
}

void JobWindow::startNext()
{
    const qsizetype index = m_next++;
    ++m_inFlight;
    Work work = m_begin(index);
    m_pool->start([self = shared_from_this(), work = std::move(work)] {
        Delivery delivery = work();
        std::lock_guard lock(self->m_mailbox->lock);
        if (QObject* context = self->m_mailbox->context) {
            // Qt drops the posted call if the context goes before it runs.
            QMetaObject::invokeMethod(
                context, [self, delivery = std::move(delivery)] { self->deliver(delivery); }, Qt::QueuedConnection);
        }
    });
}

void JobWindow::deliver(const Delivery& delivery)
{
    --m_inFlight;
    if (delivery) {
        delivery();
    }
    if (!m_token->isCancelled() && m_next < m_count) {
        startNext();
    }
    if (m_inFlight == 0 && m_finished) {
        m_finished();
    }
}
