#pragma once

#include <QObject>

#include <functional>
#include <memory>

class SupportView;

// Owns the support window while it is open and runs the completion handed in
// with it exactly once, when it closes by either way.
class SupportManager : public QObject {
    Q_OBJECT

public:
    static SupportManager& shared();

    // While a window is open this only brings it forward: `completion` is
    // dropped and the one stored with the window stays.
    void showWindow(std::function<void()> completion);

    // The open window, or null.
    SupportView* window() const { return m_window.get(); }

private:
    SupportManager();
    ~SupportManager() override;

    void windowClosed();

    struct LaterDeleter {
        void operator()(SupportView* view) const;
    };
    std::unique_ptr<SupportView, LaterDeleter> m_window;
    std::function<void()> m_completion;
};
