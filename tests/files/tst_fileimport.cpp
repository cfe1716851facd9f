#include "files/FileImportService.h"
#include "files/FolderScanner.h"
#include "files/OutputManifest.h"
#include "model/SourceStamp.h"
#include "text/L.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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
    void unusableNamesAreCountedAndNamed_data();
    void unusableNamesAreCountedAndNamed();
    void outputRootIsNeverImported_data();
    void outputRootIsNeverImported();
    void unopenableFoldersAreNamed_data();
    void unopenableFoldersAreNamed();
    void manyFoldersAreScannedWhole();

private:
    void makeFile(const QString& relativePath);
    QUrl url(const QString& relativePath) const;
    QString describe(const AudioFileItem& item) const;

    // Filled by initTestCase alone and then only read, so rows can run singly or in any order.
    QTemporaryDir m_dir;
    // One service serves all rows. The queue to compare with is passed in on each call, so a.WAV
    // from one row is not a duplicate in the next.
    FileImportService m_service{std::make_shared<FolderScanner>()};
};

// QVERIFY returns from the function it stands in, so a failure here marks the test as failed but
// the caller's loop goes on to its next file.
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
    // The path is joined as written, so "Album/./../a.WAV" keeps its dot components in the URL and
    // the import has to recognise the file behind them.
    return QUrl::fromLocalFile(m_dir.path() + u'/' + relativePath);
}

// "relativePath <- source [format]", the source below the fixture folder.
QString TestFileImport::describe(const AudioFileItem& item) const
{
    // A path relative to the fixture leaves out the random name of the temporary directory, so
    // expected strings can be fixed text such as "1.wav <- Album/1.wav [wav]".
    const QString source = QDir(m_dir.path()).relativeFilePath(item.sourceURL.toLocalFile());
    return item.relativePath + u" <- "_s + source + u" ["_s + SourceAudioFormats::rawValue(item.sourceFormat) + u']';
}

void TestFileImport::initTestCase()
{
    // Sends the standard locations to test folders, away from the real settings and data of
    // whoever runs the tests.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    // Take.wav and take.wav need a case-sensitive file system; elsewhere both names would open one
    // file and the row that expects two items would fail.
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
    // A folder with an audio extension: a scan that looked only at names would list it as a file.
    QVERIFY(QDir(m_dir.path()).mkpath(u"Album/loop.wav"_s));
    QVERIFY(QFile::link(m_dir.filePath(u"a.WAV"_s), m_dir.filePath(u"Album/link.wav"_s)));
    // nowhere.wav is never created. A symbolic link can be made without its target, which gives
    // the dangling case.
    QVERIFY(QFile::link(m_dir.filePath(u"nowhere.wav"_s), m_dir.filePath(u"Album/dangling.wav"_s)));
    QVERIFY(QFile::link(m_dir.filePath(u"Other"_s), m_dir.filePath(u"Album/OtherLink"_s)));
    // Opening a FIFO for reading blocks until a writer appears, so an import that opened this
    // entry would hang instead of failing.
    QCOMPARE(::mkfifo(QFile::encodeName(m_dir.filePath(u"Album/pipe.wav"_s)).constData(), 0600), 0);
}

// The reset stands here because a failed QCOMPARE leaves a test at once, and a reset at the end of
// that test would be missed.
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
        << QStringList{u"a.WAV"_s, u"b.Wav"_s, u"notes.txt"_s, u"missing.wav"_s, u"c.aif"_s, u"d.aiff"_s}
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
    // More folders than are scanned at once, between files: everything in drop order, each file once.
    QTest::newRow("files and many folders in drop order")
        << QStringList{u"Album"_s, u"a.WAV"_s, u"Other"_s, u"Album/Sub"_s, u"OnlyJunk"_s, u"b.Wav"_s, u"Other"_s}
        << album + QStringList{u"a.WAV <- a.WAV [wav]"_s} + other + QStringList{u"b.Wav <- b.Wav [wav]"_s} << qint64(0)
        << qint64(4);
    QTest::newRow("folder with nothing supported")
        << QStringList{u"OnlyJunk"_s} << QStringList() << qint64(0) << qint64(0);
    QTest::newRow("link dropped alone") << QStringList{u"Album/link.wav"_s}
                                        << QStringList{u"link.wav <- Album/link.wav [wav]"_s} << qint64(0) << qint64(0);
    QTest::newRow("dangling link dropped alone")
        << QStringList{u"Album/dangling.wav"_s} << QStringList() << qint64(1) << qint64(0);
    QTest::newRow("FIFO given directly") << QStringList{u"Album/pipe.wav"_s} << QStringList() << qint64(1) << qint64(0);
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
    // A set drops equal values, so its size matches the number of items only if each item got an
    // id of its own.
    QSet<QUuid> ids;
    for (const AudioFileItem& item : summary.items) {
        described.append(describe(item));
        ids.insert(item.id);
        QCOMPARE(item.status, ProcessingStatus::ready());
        QCOMPARE(item.category, AudioCategory::other);
        // A new item must not look measured or rendered before any work has been done on it.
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
    // a.WAV and the four audio files found below Album.
    QCOMPARE(first.items.size(), 5);

    // Only b.Wav is new. a.WAV is queued already, and "Album/../Album/Sub" leads to Sub/a.mp3,
    // which came in with Album: one item, two duplicates.
    const ImportSummary again =
        m_service.importURLs({url(u"b.Wav"_s), url(u"a.WAV"_s), url(u"Album/../Album/Sub"_s)}, first.items);
    QCOMPARE(again.items.size(), 1);
    QCOMPARE(again.items[0].sourceURL, url(u"b.Wav"_s));
    QCOMPARE(again.duplicateCount, 2);
    QCOMPARE(again.unsupportedCount, 0);
}

// The expected order is the same for all rows, so a sort that followed the user's language would
// show up here.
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
    // Set before the scanner is made, so that anything it builds from the default locale uses this
    // row's.
    QLocale::setDefault(locale);

    QStringList paths;
    const QList<ScannedAudioFile> scanned = FolderScanner().scanFolder(url(u"Other/../Album"_s)).files;
    for (const ScannedAudioFile& file : scanned) {
        paths.append(file.relativePath);
        // The folder was given as Other/../Album, yet the URLs must read Album/..., with the dot
        // components resolved.
        QCOMPARE(file.url, url(u"Album/"_s + file.relativePath));
    }
    // The extra parentheses keep the preprocessor from taking the commas in the list as separate
    // macro arguments.
    QCOMPARE(paths, (QStringList{u"1.wav"_s, u"2.wav"_s, u"10.wav"_s, u"Sub/a.mp3"_s}));
}

// A missing folder, a plain file and an empty URL each have to equal a default-made FolderScan, so
// none of its compared fields may report anything.
void TestFileImport::unlistableFolderGivesNothing()
{
    QCOMPARE(FolderScanner().scanFolder(url(u"missing"_s)), FolderScan());
    QCOMPARE(FolderScanner().scanFolder(url(u"a.WAV"_s)), FolderScan());
    QCOMPARE(FolderScanner().scanFolder(QUrl()), FolderScan());
}

namespace {

// Makes a file whose path below `folder` is given as raw bytes, folders on the way included; one
// folder at a time, so the whole path may pass PATH_MAX.
bool makeRawFile(const QByteArray& folder, const QByteArray& relative)
{
    ::mkdir(folder.constData(), 0700);
    // The result of mkdir is ignored because the folder exists already on a second call for the
    // same root; a real failure shows in this open.
    int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
    // The last part is the file and those before it are folders. "Mix \xff/take.wav" gives two
    // parts, so the loop runs once; a bare name skips it.
    const QList<QByteArray> parts = relative.split('/');
    for (qsizetype i = 0; fd >= 0 && i + 1 < parts.size(); ++i) {
        ::mkdirat(fd, parts.at(i).constData(), 0700);
        // Opening relative to the parent's descriptor hands the kernel one short name at a time,
        // so the length of the whole path never matters.
        const int child = ::openat(fd, parts.at(i).constData(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        // The parent is closed by now, so depth does not use up descriptors. A failed open stores
        // -1, which ends the loop and is caught below.
        fd = child;
    }
    if (fd < 0) {
        return false;
    }
    const int file = ::openat(fd, parts.last().constData(), O_WRONLY | O_CREAT, 0600);
    ::close(fd);
    if (file < 0) {
        return false;
    }
    ::close(file);
    return true;
}

// Removes what `fd` holds, folder by folder, and closes it; QDir cannot reach below PATH_MAX.
void removeContents(int fd)
{
    // On success the stream takes over the descriptor and closedir closes it. On failure it still
    // belongs to this function, which has to close it.
    DIR* listing = ::fdopendir(fd);
    if (!listing) {
        ::close(fd);
        return;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        // Following these two would lead back into the same folder or up out of the tree being
        // removed.
        if (name == "." || name == "..") {
            continue;
        }
        // Only a real folder opens with these flags. Files fail on O_DIRECTORY and links on
        // O_NOFOLLOW, so both go to the plain unlink and a link's target is not emptied.
        const int child = ::openat(::dirfd(listing), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (child >= 0) {
            // The child is emptied first because AT_REMOVEDIR removes only empty folders. The
            // recursion reads a stream of its own, so entry->d_name is still valid afterwards.
            removeContents(child);
            ::unlinkat(::dirfd(listing), entry->d_name, AT_REMOVEDIR);
        } else {
            ::unlinkat(::dirfd(listing), entry->d_name, 0);
        }
    }
    ::closedir(listing);
}

} // namespace

void TestFileImport::unusableNamesAreCountedAndNamed_data()
{
    // Kept as raw bytes: a QString could not carry a byte that is not valid UTF-8 back to the file
    // system unchanged.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("dropFolder");
    QTest::addColumn<QStringList>("skipped");
    QTest::addColumn<qint64>("imported");
    // A byte that does not decode is shown as \x and two hex digits, so 0xE9 reads \xE9. The one
    // imported item is fine.wav, which the test puts beside the bad name.
    QTest::newRow("Latin-1 name in a folder")
        << QByteArray("Caf\xe9 d\xe9j\xe0.wav") << true << QStringList{u"Caf\\xE9 d\\xE9j\\xE0.wav"_s} << qint64(1);
    // take.wav has a good name itself, but the path to it does not decode, so the file is skipped
    // and named with its folder.
    QTest::newRow("Latin-1 folder name") << QByteArray("Mix \xff/take.wav") << true
                                         << QStringList{u"Mix \\xFF/take.wav"_s} << qint64(1);
    // The bytes D0 B4 are a valid д and stay readable; only the E9 after them is escaped.
    QTest::newRow("valid Cyrillic kept around a bad byte")
        << QByteArray("\xd0\xb4\xe9.wav") << true << QStringList{u"д\\xE9.wav"_s} << qint64(1);
    // This file would not have been imported under a good name either, so it is not reported as
    // skipped.
    QTest::newRow("unsupported extension is not named")
        << QByteArray("notes\xe9.txt") << true << QStringList() << qint64(1);
    // Only the bad file is dropped, not its folder, so fine.wav does not come in and the count is
    // 0.
    QTest::newRow("Latin-1 name given directly")
        << QByteArray("Caf\xe9.wav") << false << QStringList{u"Caf\\xE9.wav"_s} << qint64(0);
    // Each folder name is 200 bytes: 21 of them pass PATH_MAX.
    QByteArray deep;
    // 21 names of 200 bytes with a slash each make 4221 bytes, above Linux's 4096, while each
    // single name stays within the usual 255.
    for (int i = 0; i < 21; ++i) {
        deep += QByteArray(200, char('a' + i)) + '/';
    }
    // A path this long is cut to an ellipsis and the file's own name.
    QTest::newRow("path over the limit") << deep + "deep.wav" << true << QStringList{u"\u2026/deep.wav"_s} << qint64(1);
}

void TestFileImport::unusableNamesAreCountedAndNamed()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, dropFolder);
    QFETCH(QStringList, skipped);
    QFETCH(qint64, imported);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray root = QFile::encodeName(dir.path()) + "/drop";
    QVERIFY(makeRawFile(root, file));
    QVERIFY(makeRawFile(root, "fine.wav"));
    // The folder's path decodes, so fromLocalFile will do. A file with a bad byte goes in
    // percent-encoded, as Caf%E9.wav, because the byte would be lost in a QString; slashes are
    // left alone to stay separators.
    const QUrl target =
        dropFolder ? QUrl::fromLocalFile(QFile::decodeName(root))
                   : QUrl::fromEncoded("file://" + root.toPercentEncoding("/") + '/' + file.toPercentEncoding("/"));
    const ImportSummary summary = m_service.importURLs({target}, {});
    QCOMPARE(summary.skippedNames, skipped);
    QCOMPARE(summary.items.size(), imported);
    // Names that cannot be used are reported in skippedNames and must not be counted as
    // unsupported too.
    QCOMPARE(summary.unsupportedCount, 0);
    for (const AudioFileItem& item : summary.items) {
        QCOMPARE(item.fileName(), u"fine.wav"_s);
    }
    // Leaves an empty "drop" folder, which QTemporaryDir can remove by its ordinary path.
    removeContents(::open(root.constData(), O_RDONLY | O_DIRECTORY));
}

void TestFileImport::outputRootIsNeverImported_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("drop");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("saidLeftOut");
    // in/out is the output root; its record holds a.wav, an earlier run's output. The rest there are sources.
    QTest::newRow("output folder inside the dropped folder")
        << u"in/out"_s << u"in"_s << QStringList{u"a.wav"_s, u"out/out/a.wav"_s, u"sub/b.wav"_s} << QStringList();
    // The link points to in/out, so the result must equal the row above: the root has to be
    // matched by where it leads, not by its spelling.
    QTest::newRow("output folder given through a link")
        << u"link"_s << u"in"_s << QStringList{u"a.wav"_s, u"out/out/a.wav"_s, u"sub/b.wav"_s} << QStringList();
    QTest::newRow("dropping the output folder itself")
        << u"in/out"_s << u"in/out"_s << QStringList{u"out/a.wav"_s} << QStringList();
    // Someone who picks this file by hand gets no item, so its name is returned in earlierOutputs
    // to explain why.
    QTest::newRow("an output file dropped directly")
        << u"in/out"_s << u"in/out/a.wav"_s << QStringList() << QStringList{u"a.wav"_s};
    // The record does not list this file, so it has to be recognised without it.
    QTest::newRow("a render's temporary file dropped directly")
        << u"in/out"_s << u"in/out/.svpart-1-a.wav"_s << QStringList() << QStringList{u".svpart-1-a.wav"_s};
    // It shares the name a.wav with the recorded output, but below the root its path is out/a.wav,
    // which is not in the record, so it is imported.
    QTest::newRow("a source in the output folder dropped directly")
        << u"in/out"_s << u"in/out/out/a.wav"_s << QStringList{u"a.wav"_s} << QStringList();
    // Without an output root no record is consulted, and in/out/a.wav comes in as a fourth item.
    QTest::newRow("no output folder") << QString() << u"in"_s
                                      << QStringList{u"a.wav"_s, u"out/a.wav"_s, u"out/out/a.wav"_s, u"sub/b.wav"_s}
                                      << QStringList();
}

void TestFileImport::outputRootIsNeverImported()
{
    QFETCH(QString, output);
    QFETCH(QString, drop);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, saidLeftOut);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString& name :
         {u"in/a.wav"_s, u"in/sub/b.wav"_s, u"in/out/a.wav"_s, u"in/out/out/a.wav"_s, u"in/out/.svpart-1-a.wav"_s}) {
        QVERIFY(QDir().mkpath(QFileInfo(dir.filePath(name)).absolutePath()));
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(name.toUtf8());
    }
    // Taken after the loop has closed the file, so size and time are final and still match when
    // the import looks.
    const std::optional<SourceStamp> written = SourceStamp::of(dir.filePath(u"in/out/a.wav"_s));
    QVERIFY(written);
    // The two zeros are the source's size and time. They do not match in/a.wav, and leaving the
    // output out must not depend on them.
    QCOMPARE(OutputManifest::record(dir.filePath(u"in/out"_s),
                                    {ManifestEntry{u"a.wav"_s, dir.filePath(u"in/a.wav"_s), 0, 0, u"f"_s, written->size,
                                                   written->modifiedNanoseconds}}),
             std::nullopt);
    QVERIFY(QFile::link(dir.filePath(u"in/out"_s), dir.filePath(u"link"_s)));
    // An empty output has to stay an empty string: dir.filePath of it would name the temporary
    // directory itself as the output root.
    const ImportSummary summary = m_service.importURLs({QUrl::fromLocalFile(dir.filePath(drop))}, {},
                                                       output.isEmpty() ? QString() : dir.filePath(output));
    QStringList paths;
    for (const AudioFileItem& item : summary.items) {
        paths.append(item.relativePath);
    }
    QCOMPARE(paths, expected);
    QCOMPARE(summary.earlierOutputs, saidLeftOut);
    QCOMPARE(summary.unsupportedCount, 0);
}

namespace {

int openDescriptors()
{
    // The System filter keeps entries for pipes and sockets, whose links lead to no real file. The
    // listing's own descriptor may be counted too, so the result can be one too high.
    return int(QDir(u"/proc/self/fd"_s).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

// The open-file limit under which exactly `more` further descriptors can be opened: new ones take the lowest free
// numbers, and the limit bounds the number.
rlim_t limitAllowing(int more)
{
    int fd = 0;
    // With 0, 1, 2 and 4 open and more = 2, the free numbers 3 and 5 are found and 6 is returned:
    // only numbers below 6 may then be given out.
    for (int found = 0;; ++fd) {
        // EBADF means the number is not open. The && chain raises found only for such numbers.
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF && ++found == more) {
            return rlim_t(fd + 1);
        }
    }
}

// Lowers the soft open-file limit for its lifetime.
class DescriptorLimit {
public:
    explicit DescriptorLimit(rlim_t limit)
    {
        ::getrlimit(RLIMIT_NOFILE, &m_previous);
        // The copy keeps the hard limit as it was, which lets the destructor raise the soft limit
        // again without special rights.
        rlimit lowered = m_previous;
        lowered.rlim_cur = limit;
        m_set = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &m_previous); }
    // A constructor cannot return failure, so a caller has to ask here before relying on the
    // limit.
    bool isSet() const { return m_set; }

private:
    rlimit m_previous{};
    bool m_set = false;
};

} // namespace

// A folder the scan cannot open is named in the import, never dropped in silence; a deep tree does not need a
// descriptor per level.
void TestFileImport::unopenableFoldersAreNamed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("unreadable");
    QString deep = u"Show"_s;
    // Gives Show/d0/d1 and so on down to d59. deep.mid(5) below drops "Show/", since item paths
    // start below the dropped folder.
    for (int level = 0; level < 60; ++level) {
        deep += u"/d"_s + QString::number(level);
    }
    QTest::newRow("60 folders down under a limit of 64 descriptors")
        << u"deep"_s << QStringList{deep.mid(5) + u"/take.wav"_s, u"top.wav"_s} << QStringList();
    // Unreadable folders are named with the dropped folder in front, Show/A/B, unlike the item
    // paths beside them.
    QTest::newRow("no descriptor left for a sub-folder")
        << u"exhausted"_s << QStringList{u"A/a.wav"_s, u"top.wav"_s} << QStringList{u"Show/A/B"_s};
    QTest::newRow("a sub-folder it may not read")
        << u"private"_s << QStringList{u"A/a.wav"_s, u"top.wav"_s} << QStringList{u"Show/A/B"_s};
}

void TestFileImport::unopenableFoldersAreNamed()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, unreadable);
    // Permission bits do not stop root, so the folder would be listed and the row could not show
    // the failure.
    if (kind == u"private"_s && ::geteuid() == 0) {
        QSKIP("root lists every folder");
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList files{u"Show/top.wav"_s};
    if (kind == u"deep"_s) {
        // The expected path doubles as the file to create, so the two cannot drift apart.
        files.append(u"Show/"_s + expected.first());
    } else {
        files.append({u"Show/A/a.wav"_s, u"Show/A/B/b.wav"_s});
    }
    for (const QString& name : files) {
        QVERIFY(QDir().mkpath(QFileInfo(dir.filePath(name)).absolutePath()));
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    ImportSummary summary;
    const QUrl show = QUrl::fromLocalFile(dir.filePath(u"Show"_s));
    if (kind == u"private"_s) {
        // Without the read and search bits A/B can be neither listed nor entered, so b.wav is
        // missing from the expected items.
        QVERIFY(QFile::setPermissions(dir.filePath(u"Show/A/B"_s), QFileDevice::WriteOwner));
        summary = m_service.importURLs({show}, {}, {});
        // Restored before any check can leave the test, as QTemporaryDir could not clear a folder
        // it may not read.
        QFile::setPermissions(dir.filePath(u"Show/A/B"_s),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    } else {
        // "exhausted": the scan's own root and one more; A/B needs a third while A is open.
        const DescriptorLimit limit(kind == u"deep"_s ? 64 : limitAllowing(2));
        QVERIFY(limit.isSet());
        // With at most 47 in use, the limit of 64 leaves at least 17 numbers free for the scan.
        QVERIFY(openDescriptors() < 48);
        summary = m_service.importURLs({show}, {}, {});
    }
    QStringList paths;
    for (const AudioFileItem& item : summary.items) {
        paths.append(item.relativePath);
    }
    // The expected lists are in sorted order, so this test does not depend on the order of the
    // scan.
    paths.sort();
    QCOMPARE(paths, expected);
    QCOMPARE(summary.unreadableFolders, unreadable);
    if (!unreadable.isEmpty()) {
        // Named in the import notice the window and the CLI show.
        QCOMPARE(L::unreadableFolders(unreadable), u"1 folder could not be opened: Show/A/B"_s);
    }
}

// More folders than are scanned side by side, and more files than a small list holds: every file once, each folder
// in turn and in file-manager order within it, with the format its name gives and the size and time found.
void TestFileImport::manyFoldersAreScannedWhole()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QList<QUrl> drop;
    QStringList expected;
    for (int folder = 0; folder < 10; ++folder) {
        const QString name = u"Folder %1"_s.arg(folder);
        QVERIFY(QDir(dir.path()).mkpath(name));
        for (int n = 100; n >= 1; --n) {
            const QString file = u"take %1.%2"_s.arg(n).arg(n % 3 == 0 ? u"MP3"_s : u"wav"_s);
            QFile out(dir.filePath(name + u'/' + file));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(QByteArray(n, 'x'));
        }
        for (int n = 1; n <= 100; ++n) {
            expected.append(name + u'/' + u"take %1.%2"_s.arg(n).arg(n % 3 == 0 ? u"MP3 [mp3]"_s : u"wav [wav]"_s));
        }
        drop.append(QUrl::fromLocalFile(dir.filePath(name)));
    }
    const ImportSummary summary = m_service.importURLs(drop, {});
    QStringList found;
    for (const AudioFileItem& item : summary.items) {
        const QString path = item.sourceURL.toLocalFile();
        const QString folder = QFileInfo(path).dir().dirName();
        found.append(folder + u'/' + item.relativePath + u" ["_s + SourceAudioFormats::rawValue(item.sourceFormat) +
                     u']');
        QVERIFY(item.fromFolder);
        QCOMPARE(item.scannedStamp, SourceStamp::of(path));
    }
    QCOMPARE(found, expected);
    QCOMPARE(summary.duplicateCount, 0);
}

// Runs with a QCoreApplication and needs no display. The moc include below it is required because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestFileImport)
#include "tst_fileimport.moc"
