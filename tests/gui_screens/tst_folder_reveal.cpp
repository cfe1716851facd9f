/*
 * Checks that revealing a folder asks the file manager over D-Bus to show it, and that the folder
 * is opened through QDesktopServices when that request fails or cannot be made. initTestCase
 * starts a private bus daemon and exports a fake file manager object there. Each data row then
 * decides whether the service name is registered, whether the fake replies with an error, and
 * whether the revealer gets a live connection at all. Requests land in the fake and fallbacks in
 * the URL recorder; init empties both before each row.
 */
#include "OpenURLRecorder.h"

#include "platform/FileManagerRevealer.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

// A file manager on the test's private bus.
class FakeFileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QList<QStringList> shownItems;
    QStringList startupIDs;
    bool fail = false;

public Q_SLOTS:
    Q_SCRIPTABLE void ShowItems(const QStringList& uris, const QString& startupId)
    {
        // Recorded before any error reply, so a failing file manager still counts as asked: that
        // row expects both a shown item and an opened folder.
        shownItems.append(uris);
        startupIDs.append(startupId);
        if (fail) {
            sendErrorReply(QDBusError::Failed, QStringLiteral("cannot show"));
        }
    }
};

// With fileManagerFails the service is on the bus but returns an error; with noFileManager the bus
// works but nobody owns the name; with noBus the connection itself is dead.
enum class Bus { fileManagerAnswers, fileManagerFails, noFileManager, noBus };
Q_DECLARE_METATYPE(Bus)

class TestFolderReveal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void revealsOrFallsBack_data();
    void revealsOrFallsBack();
    void ignoresNonLocalURLs();

private:
    QProcess m_daemon;
    QString m_address;
    FakeFileManager m_fileManager;
    OpenURLRecorder m_opened; // the desktop opening a folder
};

void TestFolderReveal::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_opened, "open");

    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) {
        QSKIP("dbus-daemon is not installed");
    }
    // --nofork keeps the daemon a direct child, so cleanupTestCase can terminate it, and
    // --print-address writes the address as one line to standard output, which is read below.
    m_daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                            QStringLiteral("--print-address")});
    QVERIFY(m_daemon.waitForStarted());
    QTRY_VERIFY(m_daemon.canReadLine());
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    QVERIFY(!m_address.isEmpty());

    // The object is exported once for all rows, but the service name is not claimed here: each row
    // decides on that.
    QDBusConnection server = QDBusConnection::connectToBus(m_address, QStringLiteral("fileManager"));
    QVERIFY(server.isConnected());
    QVERIFY(server.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &m_fileManager,
                                  QDBusConnection::ExportScriptableSlots));
}

void TestFolderReveal::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fileManager"));
    QDBusConnection::disconnectFromBus(QStringLiteral("revealer"));
    // The daemon may not be running, as when its executable was not found.
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        m_daemon.waitForFinished();
    }
}

void TestFolderReveal::init()
{
    m_fileManager.shownItems.clear();
    m_fileManager.startupIDs.clear();
    m_opened.opened.clear();
}

void TestFolderReveal::revealsOrFallsBack_data()
{
    QTest::addColumn<Bus>("bus");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("opened");

    QTest::newRow("file manager answers") << Bus::fileManagerAnswers << true << false;
    QTest::newRow("file manager fails") << Bus::fileManagerFails << true << true;
    QTest::newRow("no file manager") << Bus::noFileManager << false << true;
    QTest::newRow("no session bus") << Bus::noBus << false << true;
}

void TestFolderReveal::revealsOrFallsBack()
{
    QFETCH(Bus, bus);
    QFETCH(bool, shown);
    QFETCH(bool, opened);

    // Finds the connection opened in initTestCase by its name; no new one is made.
    QDBusConnection server(QStringLiteral("fileManager"));
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    const bool serve = bus == Bus::fileManagerAnswers || bus == Bus::fileManagerFails;
    if (serve) {
        QVERIFY(server.registerService(service));
    }
    m_fileManager.fail = bus == Bus::fileManagerFails;

    // A QDBusConnection made from an unknown name is a disconnected one, which gives the row
    // without a bus.
    QDBusConnection client = bus == Bus::noBus ? QDBusConnection(QStringLiteral("no such bus"))
                                               : QDBusConnection::connectToBus(m_address, QStringLiteral("revealer"));
    QCOMPARE(client.isConnected(), bus != Bus::noBus);

    // The space, the ü and the # have to arrive percent-encoded, as %20, %C3%BC and %23, since a
    // bare # would start a URL fragment. The trailing slash has to be gone in the request and in
    // the fallback alike.
    const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/tmp/Out Folder/Mix ü #1/"));
    const QUrl expectedFolder = QUrl::fromLocalFile(QStringLiteral("/tmp/Out Folder/Mix ü #1"));
    FileManagerRevealer revealer(client);
    revealer.revealFolder(folder);

    if (shown) {
        QTRY_COMPARE(m_fileManager.shownItems.size(), 1);
        QCOMPARE(m_fileManager.shownItems.first(),
                 QStringList{QStringLiteral("file:///tmp/Out%20Folder/Mix%20%C3%BC%20%231")});
        QCOMPARE(m_fileManager.startupIDs.first(), QString());
    }
    if (opened) {
        QTRY_COMPARE(m_opened.opened.size(), 1);
        QCOMPARE(m_opened.opened.first(), expectedFolder);
    } else {
        // A later round trip on the same connection: its answer comes after the reveal's.
        QDBusMessage ping = QDBusMessage::createMethodCall(
            service, QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
        QDBusPendingCallWatcher watcher(client.asyncCall(ping));
        QTRY_VERIFY(watcher.isFinished());
        QVERIFY(m_opened.opened.isEmpty());
    }
    QCOMPARE(m_fileManager.shownItems.size(), shown ? 1 : 0);

    if (serve) {
        // With the name still registered, the later row without a file manager would find one.
        QVERIFY(server.unregisterService(service));
    }
    if (bus != Bus::noBus) {
        QDBusConnection::disconnectFromBus(QStringLiteral("revealer"));
    }
}

void TestFolderReveal::ignoresNonLocalURLs()
{
    FileManagerRevealer revealer(QDBusConnection(QStringLiteral("no such bus")));
    revealer.revealFolder(QUrl(QStringLiteral("https://example.org/folder")));
    revealer.revealFolder(QUrl());
    QVERIFY(m_opened.opened.isEmpty());
}

QTEST_MAIN(TestFolderReveal)
#include "tst_folder_reveal.moc"
