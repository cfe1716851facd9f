#pragma once

#include "ServiceFakes.h"

#include "views/main/MainWindowView.h"

#include <QSize>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class BatchController;
class WindowModel;

// The window tests' set-up: a temporary folder with the test language installed, the fakes, and
// the main window over them, shown.
class WindowFixture {
public:
    // A fresh folder, language and set of fakes, without a window; false when the folder cannot be made.
    bool reset();
    // Closes the window, then removes the folder.
    void clear();

    FakeServices fakes;
    // What open() builds the window on: the fakes, with the real output folder store in the folder.
    BatchControllerServices services() const;
    // Replaces the window with a new one of `size`, shown; false when it never appeared.
    bool open(QSize size, const BatchControllerServices& services, const WindowServices& window);
    bool open(QSize size = QSize(980, 720)) { return open(size, services(), fakes.window()); }
    // The same, the window placed as on a screen whose free area is `available`.
    bool openWithin(const QRect& available);
    void closeWindow() { m_window.reset(); }
    // Raises the window and waits until it has the keyboard; false when it never got it.
    bool activate();
    // Chooses <folder>/out in the destination panel.
    void chooseOutputFolder();
    // Queues the folder's files `names`; true when the queue then holds that many.
    bool import(const QStringList& names);

    MainWindowView* window() const { return m_window.get(); }
    BatchController* controller() const { return m_window->controller(); }
    WindowModel* model() const { return m_window->model(); }
    QString path() const { return m_dir->path(); }
    QString filePath(const QString& name) const { return m_dir->filePath(name); }
    template <typename T> T* find(const QString& name) const { return m_window->findChild<T*>(name); }

private:
    void create(const BatchControllerServices& services, const WindowServices& window);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MainWindowView> m_window;
};
