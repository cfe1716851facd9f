#include "files/FileImportService.h"
#include "files/FolderScanner.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

class TestFileImport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void importURLs_data();
    void importURLs();
    void existingQueueIsNotReimported();
    void folderOrderUnderEachLocale_data();
    void folderOrderUnderEachLocale();
    void unlistableFolderGivesNothing();

private:
    void makeFile(const QString& relativePath);
    QUrl url(const QString& relativePath) const;
    QString describe(const AudioFileItem& item) const;

    QTemporaryDir m_dir;
    FileImportService m_service{std::make_shared<FolderScanner>()};
};

void TestFileImport::makeFile(const QString& relativePath)
{
    const QString path = m_dir.filePath(relativePath);
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

QUrl TestFileImport::url(const QString& relativePath) const
{
    if (relativePath.startsWith(u"https:"_s)) {
        return QUrl(relativePath);
    }
    return QUrl::fromLocalFile(m_dir.path() + u'/' + relativePath);
}

// "relativePath <- source [format]", the source below the fixture folder.
QString TestFileImport::describe(const AudioFileItem& item) const
{
    const QString source = QDir(m_dir.path()).relativeFilePath(item.sourceURL.toLocalFile());
    return item.relativePath + u" <- "_s + source + u" ["_s + SourceAudioFormats::rawValue(item.sourceFormat) + u']';
}

void TestFileImport::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    const QStringList files = {
        u"a.WAV"_s,
        u"b.Wav"_s,
        u"c.aif"_s,
        u"d.aiff"_s,
        u"notes.flac"_s,
        u"Take.wav"_s,
        u"take.wav"_s,
        u"Album/2.wav"_s,
        u"Album/10.wav"_s,
        u"Album/1.wav"_s,
        u"Album/Sub/a.mp3"_s,
        u"Album/notes.txt"_s,
        u"Album/.hidden.wav"_s,
        u"Album/.Hidden/x.wav"_s,
        u"Other/take 2.mp3"_s,
        u"Other/Take 10.m4a"_s,
        u"Other/take 1.caf"_s,
        u"OnlyJunk/notes.txt"_s,
        u"OnlyJunk/.hidden.wav"_s,
    };
    for (const QString& file : files) {
        makeFile(file);
    }
    QVERIFY(QDir(m_dir.path()).mkpath(u"Album/loop.wav"_s));
    QVERIFY(QFile::link(m_dir.filePath(u"a.WAV"_s), m_dir.filePath(u"Album/link.wav"_s)));
    QVERIFY(QFile::link(m_dir.filePath(u"nowhere.wav"_s), m_dir.filePath(u"Album/dangling.wav"_s)));
    QVERIFY(QFile::link(m_dir.filePath(u"Other"_s), m_dir.filePath(u"Album/OtherLink"_s)));
    QCOMPARE(::mkfifo(QFile::encodeName(m_dir.filePath(u"Album/pipe.wav"_s)).constData(), 0600), 0);
}

void TestFileImport::cleanup()
{
    QLocale::setDefault(QLocale::c());
}

void TestFileImport::importURLs_data()
{
    QTest::addColumn<QStringList>("drop");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<qint64>("unsupported");
    QTest::addColumn<qint64>("duplicates");

    const QStringList album = {u"1.wav <- Album/1.wav [wav]"_s, u"2.wav <- Album/2.wav [wav]"_s,
                               u"10.wav <- Album/10.wav [wav]"_s, u"Sub/a.mp3 <- Album/Sub/a.mp3 [mp3]"_s};
    const QStringList other = {u"take 1.caf <- Other/take 1.caf [caf]"_s, u"take 2.mp3 <- Other/take 2.mp3 [mp3]"_s,
                               u"Take 10.m4a <- Other/Take 10.m4a [m4a]"_s};

    QTest::newRow("nothing dropped") << QStringList() << QStringList() << qint64(0) << qint64(0);
    QTest::newRow("mixed case extensions, unsupported and missing")
        << QStringList{u"a.WAV"_s, u"b.Wav"_s, u"notes.flac"_s, u"missing.wav"_s, u"c.aif"_s, u"d.aiff"_s}
        << QStringList{u"a.WAV <- a.WAV [wav]"_s, u"b.Wav <- b.Wav [wav]"_s, u"c.aif <- c.aif [aif]"_s,
                       u"d.aiff <- d.aiff [aiff]"_s}
        << qint64(2) << qint64(0);
    QTest::newRow("not a local file") << QStringList{u"https://example.com/a.wav"_s} << QStringList() << qint64(1)
                                      << qint64(0);
    QTest::newRow("same file twice in one drop")
        << QStringList{u"a.WAV"_s, u"a.WAV"_s} << QStringList{u"a.WAV <- a.WAV [wav]"_s} << qint64(0) << qint64(1);
    QTest::newRow("same file through dot components")
        << QStringList{u"a.WAV"_s, u"Album/./../a.WAV"_s} << QStringList{u"a.WAV <- a.WAV [wav]"_s} << qint64(0)
        << qint64(1);
    QTest::newRow("names differing by case are different files")
        << QStringList{u"Take.wav"_s, u"take.wav"_s}
        << QStringList{u"Take.wav <- Take.wav [wav]"_s, u"take.wav <- take.wav [wav]"_s} << qint64(0) << qint64(0);
    // Skips hidden entries, the hidden folder, links, the FIFO, notes.txt and the folder named loop.wav.
    QTest::newRow("folder in file-manager order") << QStringList{u"Album"_s} << album << qint64(0) << qint64(0);
    QTest::newRow("digits and case in names") << QStringList{u"Other"_s} << other << qint64(0) << qint64(0);
    QTest::newRow("two folders appended in drop order")
        << QStringList{u"Other"_s, u"Album"_s} << other + album << qint64(0) << qint64(0);
    QTest::newRow("folder with nothing supported")
        << QStringList{u"OnlyJunk"_s} << QStringList() << qint64(0) << qint64(0);
    QTest::newRow("link dropped alone") << QStringList{u"Album/link.wav"_s}
                                        << QStringList{u"link.wav <- Album/link.wav [wav]"_s} << qint64(0) << qint64(0);
    QTest::newRow("dangling link dropped alone")
        << QStringList{u"Album/dangling.wav"_s} << QStringList() << qint64(1) << qint64(0);
    QTest::newRow("file before its folder")
        << QStringList{u"Album/2.wav"_s, u"Album"_s}
        << QStringList{u"2.wav <- Album/2.wav [wav]"_s, album[0], album[2], album[3]} << qint64(0) << qint64(1);
    QTest::newRow("folder before its file")
        << QStringList{u"Album"_s, u"Album/Sub/a.mp3"_s} << album << qint64(0) << qint64(1);
    QTest::newRow("sub-folder after its folder")
        << QStringList{u"Album"_s, u"Album/Sub"_s} << album << qint64(0) << qint64(1);
}

void TestFileImport::importURLs()
{
    QFETCH(QStringList, drop);
    QFETCH(QStringList, expected);
    QFETCH(qint64, unsupported);
    QFETCH(qint64, duplicates);

    QList<QUrl> urls;
    for (const QString& entry : drop) {
        urls.append(url(entry));
    }
    const ImportSummary summary = m_service.importURLs(urls, {});

    QStringList described;
    QSet<QUuid> ids;
    for (const AudioFileItem& item : summary.items) {
        described.append(describe(item));
        ids.insert(item.id);
        QCOMPARE(item.status, ProcessingStatus::ready());
        QCOMPARE(item.category, AudioCategory::other);
        QVERIFY(!item.measurement && !item.measuredLUFS && !item.result);
    }
    QCOMPARE(described, expected);
    QCOMPARE(ids.size(), summary.items.size());
    QCOMPARE(summary.unsupportedCount, unsupported);
    QCOMPARE(summary.duplicateCount, duplicates);
}

void TestFileImport::existingQueueIsNotReimported()
{
    const ImportSummary first = m_service.importURLs({url(u"a.WAV"_s), url(u"Album"_s)}, {});
    QCOMPARE(first.items.size(), 5);

    const ImportSummary again =
        m_service.importURLs({url(u"b.Wav"_s), url(u"a.WAV"_s), url(u"Album/../Album/Sub"_s)}, first.items);
    QCOMPARE(again.items.size(), 1);
    QCOMPARE(again.items[0].sourceURL, url(u"b.Wav"_s));
    QCOMPARE(again.duplicateCount, 2);
    QCOMPARE(again.unsupportedCount, 0);
}

void TestFileImport::folderOrderUnderEachLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::newRow("C") << QLocale::c();
    QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("Russian") << QLocale(QLocale::Russian, QLocale::Russia);
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany);
}

void TestFileImport::folderOrderUnderEachLocale()
{
    QFETCH(QLocale, locale);
    QLocale::setDefault(locale);

    QStringList paths;
    const QList<ScannedAudioFile> scanned = FolderScanner().scanFolder(url(u"Other/../Album"_s));
    for (const ScannedAudioFile& file : scanned) {
        paths.append(file.relativePath);
        QCOMPARE(file.url, url(u"Album/"_s + file.relativePath));
    }
    QCOMPARE(paths, (QStringList{u"1.wav"_s, u"2.wav"_s, u"10.wav"_s, u"Sub/a.mp3"_s}));
}

void TestFileImport::unlistableFolderGivesNothing()
{
    QVERIFY(FolderScanner().scanFolder(url(u"missing"_s)).isEmpty());
    QVERIFY(FolderScanner().scanFolder(url(u"a.WAV"_s)).isEmpty());
    QVERIFY(FolderScanner().scanFolder(QUrl()).isEmpty());
}

QTEST_GUILESS_MAIN(TestFileImport)
#include "tst_fileimport.moc"
