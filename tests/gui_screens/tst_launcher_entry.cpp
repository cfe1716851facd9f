#include "ServiceFakes.h"
#include "TestLanguage.h"

#include "controller/BatchController.h"
#include "platform/LauncherEntry.h"
#include "views/main/MainWindowView.h"
#include "window/WindowModel.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Records every LauncherEntry update heard on the bus.
class Dock : public QObject {
    Q_OBJECT

public:
    struct Update {
        QString path;
        QString appURI;
        QVariantMap properties;
    };
    QList<Update> updates;

public Q_SLOTS:
    void heard(const QDBusMessage& message)
    {
        const QList<QVariant> arguments = message.arguments();
        // Both arguments are read by index below, so a message of another shape is passed over.
        if (arguments.size() == 2) {
            // A map inside a message arrives wrapped in a QDBusArgument, which qdbus_cast unpacks.
            // The values keep their D-Bus types, so the tests can tell a double from a 64-bit
            // integer.
            updates.append({message.path(), arguments.at(0).toString(), qdbus_cast<QVariantMap>(arguments.at(1))});
        }
    }
};

// The dock's progress bar and badge, sent on a bus of the test's own.
class TestLauncherEntry : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init() { m_dock.updates.clear(); }

    void updatesCarryTheProperties();
    void aRunShowsItsProgressAndClearsAtTheEnd();

private:
    QProcess m_daemon;
    QString m_address;
    Dock m_dock;
};

void TestLauncherEntry::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    const QString daemon = QStandardPaths::findExecutable(u"dbus-daemon"_s);
    if (daemon.isEmpty()) {
        QSKIP("dbus-daemon is not installed");
    }
    m_daemon.start(daemon, {u"--session"_s, u"--nofork"_s, u"--nopidfile"_s, u"--print-address"_s});
    QVERIFY(m_daemon.waitForStarted());
    QTRY_VERIFY(m_daemon.canReadLine());
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    QVERIFY(!m_address.isEmpty());
    // The listener has a connection name of its own, apart from the sender's, so the signals
    // really cross the bus.
    QDBusConnection dock = QDBusConnection::connectToBus(m_address, u"dock"_s);
    QVERIFY(dock.isConnected());
    // Empty service and path match a signal from any sender and any object; the tests check the
    // path afterwards.
    QVERIFY(dock.connect(QString(), QString(), QString::fromLatin1(LauncherEntry::interfaceName), u"Update"_s, &m_dock,
                         SLOT(heard(QDBusMessage))));
}

void TestLauncherEntry::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(u"dock"_s);
    QDBusConnection::disconnectFromBus(u"sonavel"_s);
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        m_daemon.waitForFinished();
    }
}

void TestLauncherEntry::updatesCarryTheProperties()
{
    LauncherEntry entry(QDBusConnection::connectToBus(m_address, u"sonavel"_s));
    entry.show(0.25, 3);
    // A repeat of what the dock shows is not sent again.
    entry.show(0.2501, 3);
    entry.clear();
    // Three calls, two updates. If the 0.2501 call were sent as well, it would be the second
    // record in place of the clear, and the checks on it below would fail even if this wait had
    // ended early.
    QTRY_COMPARE(m_dock.updates.size(), 2);
    const Dock::Update& shown = m_dock.updates.at(0);
    QCOMPARE(shown.path, QString::fromLatin1(LauncherEntry::objectPath));
    QCOMPARE(shown.appURI, u"application://io.github.sonavel.Sonavel.desktop"_s);
    QCOMPARE(shown.properties.value(u"progress"_s).metaType(), QMetaType::fromType<double>());
    QCOMPARE(shown.properties.value(u"progress"_s).toDouble(), 0.25);
    QCOMPARE(shown.properties.value(u"progress-visible"_s), QVariant(true));
    QCOMPARE(shown.properties.value(u"count"_s).metaType(), QMetaType::fromType<qlonglong>());
    QCOMPARE(shown.properties.value(u"count"_s).toLongLong(), 3);
    QCOMPARE(shown.properties.value(u"count-visible"_s), QVariant(true));
    const Dock::Update& cleared = m_dock.updates.at(1);
    QCOMPARE(cleared.properties.value(u"progress-visible"_s), QVariant(false));
    QCOMPARE(cleared.properties.value(u"count-visible"_s), QVariant(false));
}

void TestLauncherEntry::aRunShowsItsProgressAndClearsAtTheEnd()
{
    QTemporaryDir dir;
    installTestLanguage(dir.path());
    FakeServices fakes;
    fakes.importer->measured = LoudnessMeasurement{-20, -1, 3, -30, 0};
    auto processor = std::make_shared<GatedProcessor>();
    BatchControllerServices services = fakes.make(dir.filePath(u"store.ini"_s));
    services.processingService = processor;
    MainWindowView window(services, fakes.window());
    window.setLauncherEntry(std::make_unique<LauncherEntry>(QDBusConnection::connectToBus(m_address, u"sonavel"_s)));
    window.show();
    fakes.panels->destination = QUrl::fromLocalFile(dir.filePath(u"out"_s));
    BatchController* vm = window.controller();
    WindowModel* wm = window.model();
    wm->chooseOutputFolder();
    vm->importURLs({QUrl::fromLocalFile(dir.filePath(u"a.wav"_s)), QUrl::fromLocalFile(dir.filePath(u"b.wav"_s))});
    wm->process();
    processor->gate.release(u"a.wav"_s, GatedProcessor::success());
    // Half the batch done: the bar at a half, one file on the badge.
    QTRY_VERIFY(std::any_of(m_dock.updates.cbegin(), m_dock.updates.cend(), [](const Dock::Update& update) {
        return update.properties.value(u"progress"_s).toDouble() == 0.5 &&
               update.properties.value(u"count"_s).toLongLong() == 1;
    }));
    processor->gate.release(u"b.wav"_s, GatedProcessor::success());
    QTRY_COMPARE(wm->screenState(), AppScreenState::completed);
    QTRY_VERIFY(!m_dock.updates.isEmpty() &&
                m_dock.updates.last().properties.value(u"progress-visible"_s) == QVariant(false));
    // The bar never went back on the way.
    double last = 0;
    for (const Dock::Update& update : std::as_const(m_dock.updates)) {
        if (update.properties.value(u"progress-visible"_s).toBool()) {
            QVERIFY(update.properties.value(u"progress"_s).toDouble() >= last);
            last = update.properties.value(u"progress"_s).toDouble();
        }
    }
}

QTEST_MAIN(TestLauncherEntry)
#include "tst_launcher_entry.moc"
