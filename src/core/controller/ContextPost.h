#pragma once

#include <QMetaObject>

#include <functional>
#include <memory>
#include <mutex>

class QObject;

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
    // The context while it lives; a pool thread posts to it only under the lock.
    struct Mailbox {
        std::mutex lock;
        QObject* context = nullptr;
    };
    std::shared_ptr<Mailbox> m_mailbox;
    QMetaObject::Connection m_contextGone;
};
