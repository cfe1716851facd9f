#include "WindowFixture.h"

#include "TestLanguage.h"

#include "controller/BatchController.h"
#include "window/WindowModel.h"

#include <QTest>

bool WindowFixture::reset()
{
    clear();
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid()) {
        return false;
    }
    installTestLanguage(m_dir->path());
    fakes = FakeServices();
    return true;
}

void WindowFixture::clear()
{
    m_window.reset();
    m_dir.reset();
}

BatchControllerServices WindowFixture::services() const
{
    return fakes.make(m_dir->filePath(QStringLiteral("store.ini")));
}

void WindowFixture::create(const BatchControllerServices& services, const WindowServices& window)
{
    // The old window goes first: it never shares the settings with the new one.
    m_window.reset();
    m_window = std::make_unique<MainWindowView>(services, window);
}

bool WindowFixture::open(QSize size, const BatchControllerServices& services, const WindowServices& window)
{
    create(services, window);
    m_window->resize(size);
    m_window->show();
    return QTest::qWaitForWindowExposed(m_window.get());
}

bool WindowFixture::openWithin(const QRect& available)
{
    create(services(), fakes.window());
    m_window->placeWithin(available);
    m_window->show();
    return QTest::qWaitForWindowExposed(m_window.get());
}

bool WindowFixture::activate()
{
    m_window->activateWindow();
    return QTest::qWaitForWindowActive(m_window.get());
}

void WindowFixture::chooseOutputFolder()
{
    fakes.panels->destination = QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("out")));
    m_window->model()->chooseOutputFolder();
}

bool WindowFixture::import(const QStringList& names)
{
    QList<QUrl> urls;
    for (const QString& name : names) {
        urls.append(QUrl::fromLocalFile(m_dir->filePath(name)));
    }
    const qsizetype before = m_window->controller()->queue().size();
    m_window->controller()->importURLs(urls);
    return m_window->controller()->queue().size() == before + names.size();
}
