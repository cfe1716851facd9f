/*
 * A mailbox shared with the destroyed handler holds the context pointer, which that handler
 * clears.
 */
#include "controller/ContextPost.h"

#include <QObject>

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
    // Held until the call is queued, so a context being destroyed waits in its destroyed handler
    // and the pointer stays valid here.
    std::lock_guard lock(m_mailbox->lock);
    // Qt drops the posted call if the context goes before it runs.
    if (QObject* context = m_mailbox->context) {
        QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
    }
}
