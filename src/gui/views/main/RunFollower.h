#pragma once

#include "controller/RunProgress.h"

#include <QObject>
#include <QPointer>

#include <memory>

class LauncherEntry;
class ProcessingView;
class WindowModel;

// Follows the run while the processing screen is up: which files run and how far each is, and
// the whole run's share, shown on that screen and on the dock.
class RunFollower : public QObject {
    Q_OBJECT

public:
    explicit RunFollower(WindowModel* window, QObject* parent = nullptr);
    ~RunFollower() override;

    const RunProgress& progress() const { return m_progress; }
    void setLauncherEntry(std::unique_ptr<LauncherEntry> entry);
    // The window's current screen when it is the processing screen, else none.
    void setScreen(ProcessingView* screen) { m_screen = screen; }
    // To `screen`, or the screen set, and to the dock while the run lasts.
    void show(ProcessingView* screen = nullptr);

private:
    void follow();

    WindowModel* m_window;
    RunProgress m_progress;
    bool m_following = false;
    std::unique_ptr<LauncherEntry> m_launcher;
    QPointer<ProcessingView> m_screen;
};
