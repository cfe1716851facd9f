/*
 * Saves folder URLs through OutputFolderStore into an INI file and checks what a store on the same
 * file restores, including for unusable URLs and malformed stored values. init() gives each test
 * row a new temporary directory, so the settings file does not exist until the row writes it.
 * Several tests also open that file with a plain QSettings, to check the stored key and bytes
 * apart from the store's own reading.
 */
#include "files/OutputFolderStore.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestOutputFolderStore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void firstLaunchRestoresNothing();
    void savedFolderComesBackInANewStore();
    void saveReplacesTheValue();
    void unusableURLForgetsTheFolder_data();
    void unusableURLForgetsTheFolder();
    void valueThatIsNotAPathGivesNothing_data();
    void valueThatIsNotAPathGivesNothing();

private:
    QString settingsFile() const { return m_dir->filePath(u"settings.ini"_s); }

    // Optional so that init() can replace it: emplace destroys the previous directory, with its
    // settings file, before making the next.
    std::optional<QTemporaryDir> m_dir;
};

void TestOutputFolderStore::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestOutputFolderStore::init()
{
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
}

void TestOutputFolderStore::firstLaunchRestoresNothing()
{
    QCOMPARE(OutputFolderStore(settingsFile()).restore(), std::nullopt);
}

void TestOutputFolderStore::savedFolderComesBackInANewStore()
{
    // A space, a comma and Cyrillic letters: the comma separates list values in an INI file, so
    // the path must not come back split.
    const QString folder = m_dir->filePath(u"Выход, mixes"_s);
    // The "/./" at the end must be gone from both the restored URL and the stored bytes.
    OutputFolderStore(settingsFile()).save(QUrl::fromLocalFile(folder + u"/./"_s));

    QCOMPARE(OutputFolderStore(settingsFile()).restore(), QUrl::fromLocalFile(folder));
    // Stored as bytes, under the application's key.
    const QSettings raw(settingsFile(), QSettings::IniFormat);
    QCOMPARE(raw.allKeys(), QStringList{u"outputFolderBookmark"_s});
    const QVariant value = raw.value(u"outputFolderBookmark"_s);
    QCOMPARE(value.typeId(), QMetaType::QByteArray);
    QCOMPARE(value.toByteArray(), folder.toUtf8());
}

void TestOutputFolderStore::saveReplacesTheValue()
{
    const OutputFolderStore store(settingsFile());
    store.save(QUrl::fromLocalFile(m_dir->filePath(u"First"_s)));
    store.save(QUrl::fromLocalFile(m_dir->filePath(u"Second"_s)));

    QCOMPARE(store.restore(), QUrl::fromLocalFile(m_dir->filePath(u"Second"_s)));
    QCOMPARE(QSettings(settingsFile(), QSettings::IniFormat).allKeys().size(), 1);
}

void TestOutputFolderStore::unusableURLForgetsTheFolder_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::newRow("empty") << QUrl();
    QTest::newRow("web address") << QUrl(u"https://example.com/folder"_s);
}

void TestOutputFolderStore::unusableURLForgetsTheFolder()
{
    QFETCH(QUrl, url);
    const OutputFolderStore store(settingsFile());
    // A good folder is saved first, so an empty result shows that the bad URL removed it and was
    // not merely ignored.
    store.save(QUrl::fromLocalFile(m_dir->filePath(u"Earlier"_s)));
    store.save(url);

    QCOMPARE(store.restore(), std::nullopt);
    QVERIFY(!QSettings(settingsFile(), QSettings::IniFormat).contains(u"outputFolderBookmark"_s));
}

void TestOutputFolderStore::valueThatIsNotAPathGivesNothing_data()
{
    QTest::addColumn<QByteArray>("iniLine");
    // An absolute path, but stored as text; only a byte array is accepted.
    QTest::newRow("text") << QByteArray("outputFolderBookmark=/tmp/folder");
    QTest::newRow("number") << QByteArray("outputFolderBookmark=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)");
    QTest::newRow("empty bytes") << QByteArray("outputFolderBookmark=@ByteArray()");
    QTest::newRow("relative path bytes") << QByteArray("outputFolderBookmark=@ByteArray(tmp/folder)");
}

void TestOutputFolderStore::valueThatIsNotAPathGivesNothing()
{
    QFETCH(QByteArray, iniLine);
    QFile file(settingsFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // QSettings reads keys of the [General] section without a prefix, so the key matches the one
    // the store uses.
    file.write("[General]\n" + iniLine + '\n');
    file.close();

    // Shows that the key was parsed. Otherwise restore() would give nothing just because the value
    // was missing, and the test would pass for the wrong reason.
    QVERIFY(QSettings(settingsFile(), QSettings::IniFormat).contains(u"outputFolderBookmark"_s));
    QCOMPARE(OutputFolderStore(settingsFile()).restore(), std::nullopt);
}

QTEST_GUILESS_MAIN(TestOutputFolderStore)
#include "tst_outputfolderstore.moc"
