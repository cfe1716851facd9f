#include "platform/SupportManager.h"

#include "text/L.h"
#include "views/sheets/SupportView.h"

#include <QGuiApplication>
#include <QScreen>

SupportManager::SupportManager() = default;

SupportManager::~SupportManager() = default;

SupportManager& SupportManager::shared()
{
    static SupportManager* manager = new SupportManager();
    return *manager;
}

// The window is released from inside its own close event, so it goes through the event loop.
void SupportManager::LaterDeleter::operator()(SupportView* view) const
{
    view->deleteLater();
}

void SupportManager::showWindow(std::function<void()> completion)
{
    if (m_window) {
        m_window->raise();
        m_window->activateWindow();
        return;
    }
    m_completion = std::move(completion);

    auto* view = new SupportView();
    m_window.reset(view);
    view->setWindowTitle(L::supportMenuItem());
    // A late signal from a window already let go must not close its successor.
    connect(view, &SupportView::closed, this, [this, view] {
        if (m_window.get() == view) {
            windowClosed();
        }
    });

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = m_window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        m_window->move(frame.topLeft());
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void SupportManager::windowClosed()
{
    m_window.reset();
    // Taken out before running, so a completion that opens a new window keeps its own.
    const std::function<void()> completion = std::exchange(m_completion, nullptr);
    if (completion) {
        completion();
    }
}
