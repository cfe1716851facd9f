#include "OpenURLRecorder.h"
#include "TestLanguage.h"

#include "platform/DefaultSupportPresenter.h"
#include "platform/SupportLinks.h"
#include "platform/SupportManager.h"
#include "views/sheets/SupportView.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWindow>

enum class CloseWay { closeButton, widgetClose, windowSystemClose, closeEvent, escape };
Q_DECLARE_METATYPE(CloseWay)

class TestSupportWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void completionRunsOnceWhenClosed_data();
    void completionRunsOnceWhenClosed();
    void secondShowKeepsFirstCompletion();
    void linksOpenAndLeaveTheWindow();
    void nextRunGetsAFreshWindow();
    void completionMayOpenTheNextWindow();

private:
    void closeWindow(SupportView* window, CloseWay way);

    QTemporaryDir m_dir;
    OpenURLRecorder m_links; // the browser
};

void TestSupportWindow::initTestCase()
{
    QVERIFY(m_dir.isValid());
    installTestLanguage(m_dir);
    // Registered for the whole process and by slot name, so a click on a link lands in m_links and
    // no browser starts. Qt keeps only the pointer: cleanupTestCase has to unset the handler
    // before m_links goes away.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_links, "open");
}

void TestSupportWindow::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

void TestSupportWindow::init()
{
    LanguageManager::shared().setSelection(AppLanguage::en);
    m_links.opened.clear();
}

void TestSupportWindow::cleanup()
{
    // No test leaves a window for the next one.
    if (QPointer<SupportView> window = SupportManager::shared().window()) {
        // A test that stops on a failed check returns before its own close, so its window can
        // still be open here.
        window->close();
        QTRY_VERIFY(window.isNull());
    }
}

void TestSupportWindow::closeWindow(SupportView* window, CloseWay way)
{
    switch (way) {
    case CloseWay::closeButton:
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
        break;
    case CloseWay::widgetClose:
        window->close();
        break;
    case CloseWay::windowSystemClose:
        // The path of the title bar's close button.
        window->windowHandle()->close();
        break;
    case CloseWay::escape:
        // Shortcuts match only in the active window, and activation is asynchronous, so wait for
        // it before sending the key.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_Escape);
        break;
    case CloseWay::closeEvent: {
        // Sent straight to the widget, past QWidget::close(). Qt handles WA_DeleteOnClose in its
        // close routine, so this case passes only if the release does not rely on that attribute.
        QCloseEvent event;
        QCoreApplication::sendEvent(window, &event);
        break;
    }
    }
}

void TestSupportWindow::completionRunsOnceWhenClosed_data()
{
    QTest::addColumn<CloseWay>("way");
    QTest::newRow("Close button") << CloseWay::closeButton;
    QTest::newRow("QWidget::close") << CloseWay::widgetClose;
    QTest::newRow("title bar") << CloseWay::windowSystemClose;
    QTest::newRow("close event") << CloseWay::closeEvent;
    QTest::newRow("Escape") << CloseWay::escape;
}

void TestSupportWindow::completionRunsOnceWhenClosed()
{
    QFETCH(CloseWay, way);

    int runs = 0;
    DefaultSupportPresenter presenter;
    presenter.showSupport([&runs] { ++runs; });

    QPointer<SupportView> window = SupportManager::shared().window();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(window->isWindow());
    QCOMPARE(window->size(), QSize(380, 460));
    QCOMPARE(window->minimumSize(), window->maximumSize());
    QCOMPARE(window->windowTitle(), QStringLiteral("Support the project"));
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("supportTitle"))->text(),
             QStringLiteral("Thank you for using Sonavel"));
    QCOMPARE(runs, 0);

    closeWindow(window, way);
    // Checked without a retry: the completion has run and the manager has let go of the window by
    // the time the close returns; only the deletion may come later.
    QCOMPARE(runs, 1);
    QCOMPARE(SupportManager::shared().window(), nullptr);
    // Released once the event loop has run, and the completion did not run again.
    QTRY_VERIFY(window.isNull());
    QCOMPARE(runs, 1);
}

void TestSupportWindow::secondShowKeepsFirstCompletion()
{
    QStringList ran;
    SupportManager::shared().showWindow([&ran] { ran.append(QStringLiteral("first")); });
    SupportView* first = SupportManager::shared().window();
    // With a window already open this call keeps it and drops the new completion: the list below
    // ends as {first}, not {first, second}.
    SupportManager::shared().showWindow([&ran] { ran.append(QStringLiteral("second")); });
    QCOMPARE(SupportManager::shared().window(), first);

    first->close();
    QCOMPARE(ran, QStringList{QStringLiteral("first")});
}

void TestSupportWindow::linksOpenAndLeaveTheWindow()
{
    int runs = 0;
    SupportManager::shared().showWindow([&runs] { ++runs; });
    SupportView* window = SupportManager::shared().window();

    auto* tip = window->findChild<QPushButton*>(QStringLiteral("tipButton"));
    auto* channel = window->findChild<QPushButton*>(QStringLiteral("channelButton"));
    QCOMPARE(tip->text(), QStringLiteral("Leave a tip"));
    QCOMPARE(channel->text(), QStringLiteral("Subscribe to channel"));
    QTest::mouseClick(tip, Qt::LeftButton);
    QTest::mouseClick(channel, Qt::LeftButton);

    // The URL handler is called directly from the click, so both links are already recorded, in
    // click order.
    QCOMPARE(m_links.opened.size(), 2);
    QCOMPARE(m_links.opened.at(0), SupportLinks::tip());
    QCOMPARE(m_links.opened.at(1), SupportLinks::channel());
    for (const QUrl& url : m_links.opened) {
        QVERIFY(url.isValid());
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        QVERIFY(!url.host().isEmpty());
    }
    QCOMPARE(SupportManager::shared().window(), window);
    QVERIFY(window->isVisible());
    QCOMPARE(runs, 0);

    // Closed here: the completion refers to this function's counter.
    window->close();
    QCOMPARE(runs, 1);
}

void TestSupportWindow::nextRunGetsAFreshWindow()
{
    // A null completion is allowed; closing this window has nothing to run.
    SupportManager::shared().showWindow(nullptr);
    QPointer<SupportView> first = SupportManager::shared().window();
    // Texts are made with the window: a language change while it is open leaves them.
    LanguageManager::shared().setSelection(AppLanguage::ru);
    QCOMPARE(first->windowTitle(), QStringLiteral("Support the project"));
    first->close();
    QTRY_VERIFY(first.isNull());

    int runs = 0;
    SupportManager::shared().showWindow([&runs] { ++runs; });
    SupportView* second = SupportManager::shared().window();
    QVERIFY(second);
    QVERIFY(second->isVisible());
    QCOMPARE(second->size(), QSize(380, 460));
    // Russian is still selected, so this text shows that a new window was built and the old one
    // not reused.
    QCOMPARE(second->windowTitle(), QStringLiteral("Поддержать проект"));
    QCOMPARE(second->findChild<QPushButton*>(QStringLiteral("tipButton"))->text(), QStringLiteral("Оставить чаевые"));
    QCOMPARE(second->findChild<QPushButton*>(QStringLiteral("closeButton"))->text(), QStringLiteral("Закрыть"));
    second->close();
    QCOMPARE(runs, 1);
}

void TestSupportWindow::completionMayOpenTheNextWindow()
{
    int secondRuns = 0;
    // The completion runs inside first->close() and calls showWindow again. The manager has to
    // forget the first window before running it; otherwise this call would find a window still
    // open and keep it, as in secondShowKeepsFirstCompletion. The inner lambda refers to
    // secondRuns itself, so it stays valid after the outer one is gone.
    SupportManager::shared().showWindow(
        [&secondRuns] { SupportManager::shared().showWindow([&secondRuns] { ++secondRuns; }); });
    QPointer<SupportView> first = SupportManager::shared().window();
    first->close();

    SupportView* second = SupportManager::shared().window();
    QVERIFY(second);
    QVERIFY(second != first.data());
    QTRY_VERIFY(first.isNull());
    // The late release of the first window must not close the second.
    QCOMPARE(SupportManager::shared().window(), second);
    second->close();
    QCOMPARE(secondRuns, 1);
}

QTEST_MAIN(TestSupportWindow)
#include "tst_support_window.moc"
