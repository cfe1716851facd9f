#include "files/FileNamingService.h"
#include "files/FilePaths.h"
#include "files/OutputPathService.h"
#include "text/L.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

class TestOutputPaths : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void destinations_data();
    void destinations();
    void sourceFolderAsOutputKeepsSource();
    void namingLeavesReservedSetAlone();
    void sameNamesAreNumberedInOnePass_data();
    void sameNamesAreNumberedInOnePass();
    void listedFolderAgreesWithTheDisk_data();
    void listedFolderAgreesWithTheDisk();
    void folderWarning_data();
    void folderWarning();
    void pathsCleanAsQtCleansThem_data();
    void pathsCleanAsQtCleansThem();

private:
    // "name" makes a file, "name/" a folder, "name->target" a link.
    void makeEntry(const QString& root, const QString& entry);

    // Held in an optional so that init can replace it. Replacing destroys the old QTemporaryDir,
    // which deletes its folder with everything in it.
    std::optional<QTemporaryDir> m_dir;
    OutputPathService m_service;
};

// A failed QVERIFY marks the test as failed but returns only from this helper, so the caller
// carries on with its next entry.
void TestOutputPaths::makeEntry(const QString& root, const QString& entry)
{
    // For "x 2.wav->gone.wav" the arrow is at index 7: the link is named "x 2.wav" and its target
    // is "gone.wav" under the root. The target is not created here, so a link can be left
    // dangling.
    const qsizetype arrow = entry.indexOf(u"->"_s);
    const QString name = arrow < 0 ? entry : entry.left(arrow);
    const QString path = root + u'/' + name;
    // Parents come first, since neither opening a file for writing nor making a link creates
    // missing folders.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    if (arrow >= 0) {
        QVERIFY(QFile::link(root + u'/' + entry.mid(arrow + 2), path));
    } else if (name.endsWith(u'/')) {
        QVERIFY(QDir().mkpath(path));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
}

void TestOutputPaths::initTestCase()
{
    // Must run before any code asks for a standard location: test mode redirects those paths away
    // from the user's own settings and data.
    QStandardPaths::setTestModeEnabled(true);
}

// Runs before every test function and every data row, so no row sees files left by an earlier one.
void TestOutputPaths::init()
{
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
}

void TestOutputPaths::destinations_data()
{
    QTest::addColumn<QStringList>("relativePaths");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("addPrefix");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QStringList>("onDisk");
    QTest::addColumn<QStringList>("expected");

    const QString none;
    const QString lufs = u"LUFS_"_s;
    const QStringList empty;
    using L = QStringList;

    QTest::newRow("sub-folders keep files apart")
        << L{u"a/x.wav"_s, u"b/x.wav"_s} << u"wav"_s << false << lufs << empty << L{u"a/x.wav"_s, u"b/x.wav"_s};
    QTest::newRow("deep folder, new extension")
        << L{u"Drums/Kick/kick.aif"_s} << u"wav"_s << false << lufs << empty << L{u"Drums/Kick/kick.wav"_s};
    QTest::newRow("only the last extension goes")
        << L{u"take.01.wav"_s} << u"mp3"_s << false << lufs << empty << L{u"take.01.mp3"_s};
    QTest::newRow("extension case kept") << L{u"x.wav"_s} << u"AIFF"_s << false << lufs << empty << L{u"x.AIFF"_s};
    QTest::newRow("same name twice in one run") << L{u"x.wav"_s, u"x.wav"_s, u"x.wav"_s} << u"wav"_s << false << lufs
                                                << empty << L{u"x.wav"_s, u"x 2.wav"_s, u"x 3.wav"_s};
    QTest::newRow("names taken on disk") << L{u"x.wav"_s} << u"wav"_s << false << lufs << L{u"x.wav"_s, u"x 2.wav"_s}
                                         << L{u"x 3.wav"_s};
    QTest::newRow("a folder or a dangling link takes the name")
        << L{u"x.wav"_s} << u"wav"_s << false << lufs << L{u"x.wav/"_s, u"x 2.wav->gone.wav"_s} << L{u"x 3.wav"_s};
    QTest::newRow("no extension") << L{u"name.wav"_s, u"name.wav"_s} << none << false << lufs << L{u"name"_s}
                                  << L{u"name 2"_s, u"name 3"_s};
    QTest::newRow("case-only collision in one run")
        << L{u"Take.wav"_s, u"take.wav"_s, u"A/x.wav"_s, u"a/X.wav"_s} << u"wav"_s << false << lufs << empty
        << L{u"Take.wav"_s, u"take 2.wav"_s, u"A/x.wav"_s, u"a/X 2.wav"_s};
    QTest::newRow("case-only collision beyond ASCII")
        << L{u"Запись.wav"_s, u"запись.wav"_s, u"Ärger/Straße.wav"_s, u"ärger/STRAßE.wav"_s} << u"wav"_s << false
        << lufs << empty << L{u"Запись.wav"_s, u"запись 2.wav"_s, u"Ärger/Straße.wav"_s, u"ärger/STRAßE 2.wav"_s};
    QTest::newRow("prefix added") << L{u"take.wav"_s, u"Sub/take.wav"_s} << u"wav"_s << true << lufs << empty
                                  << L{u"LUFS_take.wav"_s, u"Sub/LUFS_take.wav"_s};
    QTest::newRow("prefix already there")
        << L{u"LUFS_take.wav"_s} << u"wav"_s << true << lufs << empty << L{u"LUFS_take.wav"_s};
    QTest::newRow("prefix compared with case")
        << L{u"lufs_take.wav"_s} << u"wav"_s << true << lufs << empty << L{u"LUFS_lufs_take.wav"_s};
    QTest::newRow("prefix used as typed")
        << L{u"take.wav"_s} << u"wav"_s << true << u"  -23 · "_s << empty << L{u"  -23 · take.wav"_s};
    QTest::newRow("empty prefix") << L{u"take.wav"_s} << u"wav"_s << true << none << empty << L{u"take.wav"_s};
    QTest::newRow("prefix off") << L{u"take.wav"_s} << u"wav"_s << false << lufs << empty << L{u"take.wav"_s};
    QTest::newRow("prefix with a slash is not applied") << L{u"take.wav"_s, u"Sub/song.wav"_s} << u"wav"_s << true
                                                        << u"../"_s << empty << L{u"take.wav"_s, u"Sub/song.wav"_s};
    QTest::newRow("prefixed name taken on disk")
        << L{u"x.wav"_s} << u"wav"_s << true << lufs << L{u"LUFS_x.wav"_s} << L{u"LUFS_x 2.wav"_s};
    QTest::newRow("relative folder cannot leave the root")
        << L{u"../../escape/x.wav"_s, u"a/../../y.wav"_s, u"a/./b/../z.wav"_s} << u"wav"_s << false << lufs << empty
        << L{u"x.wav"_s, u"y.wav"_s, u"a/z.wav"_s};
}

void TestOutputPaths::destinations()
{
    QFETCH(QStringList, relativePaths);
    QFETCH(QString, extension);
    QFETCH(bool, addPrefix);
    QFETCH(QString, prefix);
    QFETCH(QStringList, onDisk);
    QFETCH(QStringList, expected);

    const QString root = m_dir->filePath(u"Out"_s);
    for (const QString& entry : onDisk) {
        makeEntry(root, entry);
    }
    ProcessingSettings settings;
    settings.addPrefix = addPrefix;
    settings.prefix = prefix;

    OutputReservations reserved;
    QStringList destinations;
    for (const QString& relativePath : relativePaths) {
        const QUrl source = QUrl::fromLocalFile(m_dir->filePath(u"Sources/"_s + relativePath));
        const AudioFileItem item = AudioFileItem::make(source, relativePath, SourceAudioFormat::wav);
        // The root as a user might give it, with a trailing slash and a dot component.
        const QUrl destination =
            m_service.destinationURL(item, QUrl::fromLocalFile(root + u"/./"_s), extension, settings, reserved);
        const QString path = destination.toLocalFile();
        QVERIFY2(reserved.contains(path), qPrintable(path));
        destinations.append(QDir(root).relativeFilePath(path));
    }
    QCOMPARE(destinations, expected);
}

// When output goes to the source's own folder with the same extension, the source file itself
// occupies the plain name. Nothing is reserved beforehand, so the disk check alone has to protect
// it from being overwritten.
void TestOutputPaths::sourceFolderAsOutputKeepsSource()
{
    const QString folder = m_dir->path();
    makeEntry(folder, u"song.mp3"_s);
    const AudioFileItem item =
        AudioFileItem::make(QUrl::fromLocalFile(folder + u"/song.mp3"_s), u"song.mp3"_s, SourceAudioFormat::mp3);
    OutputReservations reserved;
    const QUrl destination =
        m_service.destinationURL(item, QUrl::fromLocalFile(folder), u"mp3"_s, ProcessingSettings(), reserved);
    QCOMPARE(destination, QUrl::fromLocalFile(folder + u"/song 2.mp3"_s));
}

void TestOutputPaths::sameNamesAreNumberedInOnePass_data()
{
    QTest::addColumn<QStringList>("onDisk");
    QTest::addColumn<QString>("last");
    // The first of the 4000 files is "take.wav" and the second "take 2.wav", so the last one
    // carries 4000.
    QTest::newRow("empty folder") << QStringList() << u"take 4000.wav"_s;
    // The plain name, 2 and 3 are taken, so the first file gets 4 and the last gets 4 + 3999 =
    // 4003.
    QTest::newRow("numbers already on disk")
        << QStringList{u"take.wav"_s, u"take 2.wav"_s, u"take 3.wav"_s} << u"take 4003.wav"_s;
}

void TestOutputPaths::sameNamesAreNumberedInOnePass()
{
    QFETCH(QStringList, onDisk);
    QFETCH(QString, last);
    constexpr int count = 4000;
    const QString root = m_dir->filePath(u"Out"_s);
    QVERIFY(QDir().mkpath(root));
    for (const QString& entry : onDisk) {
        makeEntry(root, entry);
    }
    // Besides the taken names this counts lookups in probes. The limit checked at the end is 8000
    // for the empty folder and 8003 with three names on disk, so the search has to remember where
    // it stopped for a name.
    OutputReservations reserved;
    QSet<QString> seen;
    QUrl destination;
    for (int i = 0; i < count; ++i) {
        const QUrl source = QUrl::fromLocalFile(m_dir->filePath(u"Sources/%1/take.wav"_s.arg(i)));
        const AudioFileItem item = AudioFileItem::make(source, u"take.wav"_s, SourceAudioFormat::wav);
        destination =
            m_service.destinationURL(item, QUrl::fromLocalFile(root), u"wav"_s, ProcessingSettings(), reserved);
        seen.insert(destination.toLocalFile());
    }
    // A set drops repeats, so a full count proves all destinations differ; the last name then
    // shows that no number was skipped.
    QCOMPARE(seen.size(), count);
    QCOMPARE(destination.fileName(), last);
    // Each file looks at its plain name and one numbered name, plus the names found on disk once:
    // a walk from "take 2" for every file would look at millions.
    QVERIFY2(reserved.probes <= 2 * count + onDisk.size(), qPrintable(QString::number(reserved.probes)));
}

void TestOutputPaths::listedFolderAgreesWithTheDisk_data()
{
    QTest::addColumn<QStringList>("onDisk");
    QTest::addColumn<QStringList>("taken");
    using L = QStringList;
    QStringList numbered{u"take.wav"_s};
    for (int n = 2; n <= 30; ++n) {
        numbered.append(u"take %1.wav"_s.arg(n));
    }
    QTest::newRow("files with gaps") << L{u"take.wav"_s, u"take 2.wav"_s, u"take 14.wav"_s, u"take 19.wav"_s}
                                     << L{u"take.wav"_s, u"take 2.wav"_s, u"take 14.wav"_s, u"take 19.wav"_s};
    QTest::newRow("a folder or a link takes the name")
        << L{u"take 12.wav/"_s, u"take 15.wav->gone.wav"_s, u"take 17.wav->take 12.wav"_s}
        << L{u"take 12.wav"_s, u"take 15.wav"_s, u"take 17.wav"_s};
    QTest::newRow("more names on disk than planned") << numbered << numbered;
    // On a case-sensitive file system only the exact name is taken; the disk, not the listing, says so.
    QTest::newRow("names that differ in case")
        << L{u"Take 13.wav"_s, u"TAKE 14.wav"_s, u"take 15.wav"_s, u"Take 16.wav"_s} << L{u"take 15.wav"_s};
    QTest::newRow("the folder is not there yet") << L{} << L{};
}

// Past the first few names a folder is listed instead of looked at name by name: the names must not change.
void TestOutputPaths::listedFolderAgreesWithTheDisk()
{
    QFETCH(QStringList, onDisk);
    QFETCH(QStringList, taken);
    const QString root = m_dir->filePath(u"Out"_s);
    for (const QString& entry : onDisk) {
        makeEntry(root, entry);
    }
    constexpr int count = 20;
    QStringList expected;
    for (int n = 1; expected.size() < count; ++n) {
        const QString name = n == 1 ? u"take.wav"_s : u"take %1.wav"_s.arg(n);
        if (!taken.contains(name)) {
            expected.append(name);
        }
    }
    OutputReservations reserved;
    QStringList destinations;
    for (int i = 0; i < count; ++i) {
        const QUrl source = QUrl::fromLocalFile(m_dir->filePath(u"Sources/%1/take.wav"_s.arg(i)));
        const AudioFileItem item = AudioFileItem::make(source, u"take.wav"_s, SourceAudioFormat::wav);
        destinations.append(
            m_service.destinationURL(item, QUrl::fromLocalFile(root), u"wav"_s, ProcessingSettings(), reserved)
                .fileName());
    }
    QCOMPARE(destinations, expected);
}

// No file is created here, so the set alone makes "kick.wav" taken; with an empty set the wanted
// URL comes back unchanged. The caller has to record the result itself, since uniqueURL leaves the
// set as it was.
void TestOutputPaths::namingLeavesReservedSetAlone()
{
    const QUrl wanted = QUrl::fromLocalFile(m_dir->filePath(u"kick.wav"_s));
    const QSet<QString> reserved = {wanted.toLocalFile()};
    const FileNamingService naming;
    QCOMPARE(naming.uniqueURL(wanted, reserved), QUrl::fromLocalFile(m_dir->filePath(u"kick 2.wav"_s)));
    QCOMPARE(naming.uniqueURL(wanted, {}), wanted);
    QCOMPARE(reserved.size(), 1);
}

void TestOutputPaths::folderWarning_data()
{
    QTest::addColumn<QString>("outputFolder");
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QString>("expected");

    QTest::newRow("same folder") << u"Audio"_s << QStringList{u"Audio/a.wav"_s} << u"inside"_s;
    QTest::newRow("inside the source folder") << u"Audio/Out"_s << QStringList{u"Audio/a.wav"_s} << u"inside"_s;
    QTest::newRow("contains the source folder") << u"."_s << QStringList{u"Audio/Sub/b.wav"_s} << u"inside"_s;
    QTest::newRow("dot components") << u"Audio/Sub/.."_s << QStringList{u"Audio/a.wav"_s} << u"inside"_s;
    QTest::newRow("a later source overlaps")
        << u"Audio2"_s << QStringList{u"Audio/a.wav"_s, u"Audio2/Deep/c.wav"_s} << u"inside"_s;
    QTest::newRow("a later source overlaps, after several in one folder")
        << u"Audio2"_s << QStringList{u"Audio/a.wav"_s, u"Audio/b.wav"_s, u"Audio/a.wav"_s, u"Audio2/c.wav"_s}
        << u"inside"_s;
    QTest::newRow("sibling with a longer name") << u"Audio2"_s << QStringList{u"Audio/a.wav"_s} << u"none"_s;
    QTest::newRow("sibling with a shorter name") << u"Audio"_s << QStringList{u"Audio2/a.wav"_s} << u"none"_s;
    QTest::newRow("empty queue") << u"Audio"_s << QStringList() << u"none"_s;
    QTest::newRow("missing folder, writable parent") << u"Audio2/New"_s << QStringList() << u"none"_s;
    QTest::newRow("missing folder under a regular file") << u"file.txt/Out"_s << QStringList() << u"notWritable"_s;
    QTest::newRow("a regular file as the folder") << u"file.txt"_s << QStringList() << u"notWritable"_s;
    QTest::newRow("missing parent") << u"Missing/New"_s << QStringList() << u"notWritable"_s;
    QTest::newRow("overlap comes before writability")
        << u"file.txt/Out"_s << QStringList{u"file.txt/Out/a.wav"_s} << u"inside"_s;
    QTest::newRow("read-only folder") << u"ReadOnly"_s << QStringList() << u"notWritable"_s;
    QTest::newRow("a link to the source folder") << u"AudioLink"_s << QStringList{u"Audio/a.wav"_s} << u"inside"_s;
    QTest::newRow("a link into the source folder") << u"SubLink"_s << QStringList{u"Audio/a.wav"_s} << u"inside"_s;
    QTest::newRow("a folder below a link to the source")
        << u"AudioLink/New"_s << QStringList{u"Audio/a.wav"_s} << u"inside"_s;
    QTest::newRow("a link elsewhere") << u"OtherLink"_s << QStringList{u"Audio/a.wav"_s} << u"none"_s;
}

void TestOutputPaths::folderWarning()
{
    QFETCH(QString, outputFolder);
    QFETCH(QStringList, sources);
    QFETCH(QString, expected);

    const QString root = m_dir->path();
    for (const QString& entry : {u"Audio/a.wav"_s, u"Audio/Sub/"_s, u"Audio2/"_s, u"file.txt"_s, u"ReadOnly/"_s}) {
        makeEntry(root, entry);
    }
    // Leaves the owner read and search permission, so the folder can be listed and entered but
    // nothing can be created in it.
    QVERIFY(QFile::setPermissions(root + u"/ReadOnly"_s, QFile::ReadOwner | QFile::ExeOwner));
    QFile::link(root + u"/Audio"_s, root + u"/AudioLink"_s);
    QFile::link(root + u"/Audio/Sub"_s, root + u"/SubLink"_s);
    QFile::link(root + u"/Audio2"_s, root + u"/OtherLink"_s);
    if (outputFolder == u"ReadOnly"_s && ::geteuid() == 0) {
        QSKIP("permission bits do not stop root");
    }

    // Some of these sources, such as "Audio/Sub/b.wav", are never created: the warning has to
    // follow from their paths.
    QList<QUrl> sourceURLs;
    for (const QString& source : sources) {
        sourceURLs.append(QUrl::fromLocalFile(root + u'/' + source));
    }
    const std::optional<QString> warning =
        m_service.outputFolderWarning(QUrl::fromLocalFile(root + u'/' + outputFolder), sourceURLs);
    if (expected == u"none"_s) {
        QCOMPARE(warning, std::nullopt);
    } else {
        // Rows hold a short tag, and the text is fetched from L here, so rewording a message does
        // not break the table.
        QCOMPARE(warning, expected == u"inside"_s ? L::warnInsideSource() : L::warnNotWritable());
    }
    // Process is blocked by what cannot be written, whichever warning shows.
    const bool writable = !outputFolder.startsWith(u"file.txt"_s) && !outputFolder.startsWith(u"Missing"_s) &&
                          outputFolder != u"ReadOnly"_s;
    // Checked apart from the warning because the two can differ: "Audio" warns about overlap yet
    // is writable, while "file.txt/Out" gives the same warning and is not.
    QCOMPARE(m_service.canWriteTo(QUrl::fromLocalFile(root + u'/' + outputFolder)), writable);
}

// A path already clean is kept as it is; every other is cleaned as QDir cleans it.
void TestOutputPaths::pathsCleanAsQtCleansThem_data()
{
    QTest::addColumn<QString>("path");
    const QStringList paths{u"/"_s,
                            u"/a/b.wav"_s,
                            u"/a//b.wav"_s,
                            u"//a"_s,
                            u"/a/./b.wav"_s,
                            u"/a/../b.wav"_s,
                            u"/a/b/"_s,
                            u"/a/b/."_s,
                            u"/a/b/.."_s,
                            u"/."_s,
                            u"/.."_s,
                            u"/a/.hidden"_s,
                            u"/a/..b.wav"_s,
                            u"/a/b../c"_s,
                            u"/a/.../c"_s,
                            u"/Музыка/./трек.wav"_s,
                            u"/Музыка/трек.wav"_s,
                            u"relative/b.wav"_s,
                            u"./b.wav"_s};
    for (const QString& path : paths) {
        QTest::newRow(qPrintable(path)) << path;
    }
}

void TestOutputPaths::pathsCleanAsQtCleansThem()
{
    QFETCH(QString, path);
    QCOMPARE(FilePaths::cleaned(path), QDir::cleanPath(path));
    QCOMPARE(FilePaths::standardized(path), QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

// Runs with a core application and so needs no display. The moc include below is required because
// the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestOutputPaths)
#include "tst_outputpaths.moc"
