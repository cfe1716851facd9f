#include "files/CSVReportService.h"
#include "files/ReportFileWriter.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Lets QTest carry the type in a data column, which goes through QVariant.
Q_DECLARE_METATYPE(ProcessingResult)

namespace {

// The seven columns of old, then what was measured, what the limiter took off, the source's maxima, the
// output's verdict against the batch's delivery target and where the gain plan put the output.
const QString header = u"Source file,Output file,Original LUFS,Final LUFS,Applied gain,True peak,Status,"
                       u"Source true peak,Loudness range,Measured LUFS,Measured true peak,Album,Limiter reduction,"
                       u"Max momentary,Max short-term,Meets spec,Planned LUFS"_s;

ProcessingResult result(const QString& source, const QString& output, std::optional<double> original,
                        std::optional<double> final, std::optional<double> gain, std::optional<double> peak,
                        ProcessingOutcome outcome)
{
    return {source, output, original, final, gain, peak, outcome, {}};
}

} // namespace

class TestCSVReport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void oneLine_data();
    void oneLine();
    void wholeFile();
    void emptyReportIsTheHeader();
    void reportReplacesTheEarlierOneOnlyWhenWhole_data();
    void reportReplacesTheEarlierOneOnlyWhenWhole();
    void reportIntoAFifoReplacesNoNodeAndALinkIsNotFollowed();
};

void TestCSVReport::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestCSVReport::cleanup()
{
    // Runs after each test function and data row, even a failed one, so the locale set in
    // wholeFile() can't leak into another test.
    QLocale::setDefault(QLocale::c());
}

void TestCSVReport::oneLine_data()
{
    QTest::addColumn<ProcessingResult>("record");
    QTest::addColumn<QString>("line");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    using O = ProcessingOutcome;

    QTest::newRow("plain") << result(u"x.wav"_s, u"LUFS_x.wav"_s, -23.0, -16.0, 7.0, -1.0, O::success)
                           << u"x.wav,LUFS_x.wav,-23.0,-16.0,+7.0,-1.0,Success,,,,,,,,,,"_s;
    QTest::newRow("comma in a name") << result(u"Mix, final.wav"_s, u"Mix, final.wav"_s, {}, {}, {}, {}, O::success)
                                     << u"\"Mix, final.wav\",\"Mix, final.wav\",,,,,Success,,,,,,,,,,"_s;
    QTest::newRow("quotes doubled") << result(u"say \"hi\".wav"_s, u"x.wav"_s, {}, {}, {}, {}, O::success)
                                    << u"\"say \"\"hi\"\".wav\",x.wav,,,,,Success,,,,,,,,,,"_s;
    QTest::newRow("line feed") << result(u"a\nb.wav"_s, u"x.wav"_s, {}, {}, {}, {}, O::success)
                               << u"\"a\nb.wav\",x.wav,,,,,Success,,,,,,,,,,"_s;
    QTest::newRow("carriage return") << result(u"a\rb.wav"_s, u"a\r\nb.wav"_s, {}, {}, {}, {}, O::success)
                                     << u"\"a\rb.wav\",\"a\r\nb.wav\",,,,,Success,,,,,,,,,,"_s;
    QTest::newRow("spaces not quoted") << result(u" x y.wav "_s, u"x.wav"_s, {}, {}, {}, {}, O::success)
                                       << u" x y.wav ,x.wav,,,,,Success,,,,,,,,,,"_s;
    // A name a spreadsheet would run as a formula reads as text; number cells keep their sign.
    QTest::newRow("formula in a name") << result(u"=HYPERLINK(1).wav"_s, u"+x.wav"_s, -23.0, -16.0, -7.0, -1.0,
                                                 O::success)
                                       << u"'=HYPERLINK(1).wav,'+x.wav,-23.0,-16.0,-7.0,-1.0,Success,,,,,,,,,,"_s;
    QTest::newRow("minus and at") << result(u"-cmd.wav"_s, u"@SUM.wav"_s, {}, {}, {}, {}, O::success)
                                  << u"'-cmd.wav,'@SUM.wav,,,,,Success,,,,,,,,,,"_s;
    QTest::newRow("a formula sign inside a name")
        << result(u"a=b.wav"_s, u"a-b.wav"_s, {}, {}, {}, {}, O::success) << u"a=b.wav,a-b.wav,,,,,Success,,,,,,,,,,"_s;
    QTest::newRow("empty output, absent numbers")
        << result(u"x.wav"_s, QString(), {}, {}, {}, {}, O::failed) << u"x.wav,,,,,,Failed,,,,,,,,,,"_s;
    QTest::newRow("non-finite numbers") << result(u"x.wav"_s, u"y.wav"_s, nan, inf, -inf, nan, O::cancelled)
                                        << u"x.wav,y.wav,,,,,Cancelled,,,,,,,,,,"_s;
    QTest::newRow("gain rounded up") << result(u"x.wav"_s, u"y.wav"_s, -26.04, -23.0, 3.46, -1.04, O::peakLimited)
                                     << u"x.wav,y.wav,-26.0,-23.0,+3.5,-1.0,Peak limited,,,,,,,,,,"_s;
    QTest::newRow("small negative gain") << result(u"x.wav"_s, u"y.wav"_s, {}, {}, -0.04, {}, O::success)
                                         << u"x.wav,y.wav,,,-0.0,,Success,,,,,,,,,,"_s;
    QTest::newRow("zero gain") << result(u"x.wav"_s, u"y.wav"_s, 0.0, 0.0, 0.0, 0.0, O::success)
                               << u"x.wav,y.wav,0.0,0.0,+0.0,0.0,Success,,,,,,,,,,"_s;
    QTest::newRow("ties as printf") << result(u"x.wav"_s, u"y.wav"_s, -23.45, 0.25, 0.25, 1234567.89, O::success)
                                    << u"x.wav,y.wav,-23.4,0.2,+0.2,1234567.9,Success,,,,,,,,,,"_s;

    ProcessingResult verified = result(u"x.wav"_s, u"y.wav"_s, -20.0, -14.0, 6.0, -1.0, O::success);
    verified.sourceTruePeak = -7.04;
    verified.loudnessRange = 6.25;
    verified.measuredLUFS = -14.06;
    verified.measuredTruePeak = -1.15;
    QTest::newRow("measured values") << verified
                                     << u"x.wav,y.wav,-20.0,-14.0,+6.0,-1.0,Success,-7.0,6.2,-14.1,-1.1,,,,,,"_s;
    ProcessingResult silent = verified;
    silent.sourceTruePeak = -inf;
    silent.loudnessRange = 0.0;
    silent.measuredLUFS = -inf;
    silent.measuredTruePeak = std::nullopt;
    ProcessingResult limited = verified;
    limited.limiterReduction = 4.26;
    QTest::newRow("limiter reduction") << limited
                                       << u"x.wav,y.wav,-20.0,-14.0,+6.0,-1.0,Success,-7.0,6.2,-14.1,-1.1,,4.3,,,,"_s;
    QTest::newRow("measured silence") << silent << u"x.wav,y.wav,-20.0,-14.0,+6.0,-1.0,Success,,0.0,,,,,,,,"_s;
    ProcessingResult track = result(u"x.wav"_s, u"y.wav"_s, -30.0, -25.0, 5.0, -9.0, O::success);
    track.album = u"Live, 1999"_s;
    ProcessingResult checked = verified;
    checked.sourceMomentaryMax = -12.34;
    checked.sourceShortTermMax = -15.06;
    checked.delivery = DeliveryVerdict{u"ebu-r128"_s, u"EBU R128"_s, {{DeliveryMeasure::truePeak, -0.5}}};
    QTest::newRow("maxima and a missed delivery target")
        << checked << u"x.wav,y.wav,-20.0,-14.0,+6.0,-1.0,Success,-7.0,6.2,-14.1,-1.1,,,-12.3,-15.1,no,"_s;
    checked.delivery->failures.clear();
    QTest::newRow("a met delivery target")
        << checked << u"x.wav,y.wav,-20.0,-14.0,+6.0,-1.0,Success,-7.0,6.2,-14.1,-1.1,,,-12.3,-15.1,yes,"_s;
    QTest::newRow("album track") << track << u"x.wav,y.wav,-30.0,-25.0,+5.0,-9.0,Success,,,,,\"Live, 1999\",,,,,"_s;

    ProcessingResult albumTrack = track;
    albumTrack.outcome = O::albumTrack;
    albumTrack.plannedLUFS = -25.04;
    QTest::newRow("album gain status, planned loudness")
        << albumTrack << u"x.wav,y.wav,-30.0,-25.0,+5.0,-9.0,Album gain,,,,,\"Live, 1999\",,,,,-25.0"_s;
    ProcessingResult off = verified;
    off.outcome = O::offTarget;
    off.finalLUFS = -20.3;
    off.plannedLUFS = -16.0;
    QTest::newRow("off target") << off
                                << u"x.wav,y.wav,-20.0,-20.3,+6.0,-1.0,Off target,-7.0,6.2,-14.1,-1.1,,,,,,-16.0"_s;
    QTest::newRow("unmeasurable") << result(u"x.wav"_s, u"y.wav"_s, {}, {}, 0.0, {}, O::unmeasurable)
                                  << u"x.wav,y.wav,,,+0.0,,Too quiet or too short to measure,,,,,,,,,,"_s;
    ProcessingResult formulaAlbum = track;
    formulaAlbum.album = u"=1+1, live"_s;
    QTest::newRow("formula as an album") << formulaAlbum
                                         << u"x.wav,y.wav,-30.0,-25.0,+5.0,-9.0,Success,,,,,\"'=1+1, live\",,,,,"_s;
}

void TestCSVReport::oneLine()
{
    QFETCH(ProcessingResult, record);
    QFETCH(QString, line);
    record.warnings = {JobWarning::nameShortened(u"never written, even with a comma"_s)};
    QCOMPARE(CSVReportService().makeCSV({record}), header + u"\r\n"_s + line + u"\r\n"_s);
}

void TestCSVReport::wholeFile()
{
    // Neither the number format nor the labels follow the user's locale.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // The Russian locale would write a decimal comma, which would also split the cells. The values
    // include ties that go to the even digit: -18.25 gives -18.2 and -4.75 gives -4.8.
    const QList<ProcessingResult> results = {
        result(u"Kick.wav"_s, u"LUFS_Kick.wav"_s, -18.25, -23.0, -4.75, -3.5, ProcessingOutcome::success),
        result(u"Pad, long.aif"_s, u"Pad, long.aif"_s, -40.0, -32.0, 8.0, -1.0, ProcessingOutcome::peakLimited),
    };
    const QByteArray bytes = CSVReportService().makeCSV(results).toUtf8();
    QCOMPARE(bytes,
             QByteArray("Source file,Output file,Original LUFS,Final LUFS,Applied gain,True peak,Status,"
                        "Source true peak,Loudness range,Measured LUFS,Measured true peak,Album,Limiter reduction,"
                        "Max momentary,Max short-term,Meets spec,Planned LUFS\r\n"
                        "Kick.wav,LUFS_Kick.wav,-18.2,-23.0,-4.8,-3.5,Success,,,,,,,,,,\r\n"
                        "\"Pad, long.aif\",\"Pad, long.aif\",-40.0,-32.0,+8.0,-1.0,Peak limited,,,,,,,,,,\r\n"));
}

void TestCSVReport::emptyReportIsTheHeader()
{
    // With no results the header still ends in CRLF, so the output is never an empty text.
    QCOMPARE(CSVReportService().makeCSV({}), header + u"\r\n"_s);
}

void TestCSVReport::reportReplacesTheEarlierOneOnlyWhenWhole_data()
{
    QTest::addColumn<bool>("fits");
    QTest::newRow("written whole") << true;
    QTest::newRow("cut off by the file-size limit") << false;
}

void TestCSVReport::reportReplacesTheEarlierOneOnlyWhenWhole()
{
    QFETCH(bool, fits);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"report.csv"_s);
    QFile earlier(path);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("the earlier report");
    earlier.close();
    // All ASCII, so it takes 20000 bytes in UTF-8, well above the limit of 4096 set below.
    const QString text(20000, u'x');

    // A file-size limit stops a write part way even for root, as a full disk does.
    rlimit previous{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &previous) == 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with an error that the writer can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (!fits) {
        rlimit small = previous;
        // Only the soft limit is lowered. An unprivileged process may raise that again up to the
        // hard limit, so the old value can be restored.
        small.rlim_cur = 4096;
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
    }
    const std::optional<QString> error = ReportFileWriter::write(QUrl::fromLocalFile(path), text);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    // Limit and handler are back in place before the comparisons, because a failing QCOMPARE
    // returns from the function at once.
    std::signal(SIGXFSZ, previousHandler);

    QCOMPARE(error.has_value(), !fits);
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    // After a failed write the old report must still be there in full, neither emptied nor half
    // replaced.
    QCOMPARE(earlier.readAll(), fits ? text.toUtf8() : QByteArray("the earlier report"));
    // Hidden files are listed too, so a temporary file left beside the report would fail the test
    // in either row.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"report.csv"_s});
}

void TestCSVReport::reportIntoAFifoReplacesNoNodeAndALinkIsNotFollowed()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A FIFO stands for every node that is not a regular file (/dev/full, /dev/stdout), which a
    // rename would replace by a plain file.
    const QString fifo = dir.filePath(u"pipe.csv"_s);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The reading end is opened first, since opening a FIFO for writing waits for a reader.
    // O_NONBLOCK lets this open return although there is no writer yet.
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    // Writer and reader share one thread. This works because the 16 bytes fit in the pipe's
    // buffer, so the write can finish before anything is read.
    QCOMPARE(ReportFileWriter::write(QUrl::fromLocalFile(fifo), u"through the pipe"_s), std::nullopt);
    char buffer[64] = {};
    const ssize_t got = ::read(reader, buffer, sizeof buffer);
    ::close(reader);
    QCOMPARE(QByteArray(buffer, int(got)), QByteArray("through the pipe"));
    struct stat info {};
    // lstat looks at the node itself. It must still be a FIFO, which shows that no regular file
    // was renamed over it.
    QVERIFY(::lstat(QFile::encodeName(fifo).constData(), &info) == 0 && S_ISFIFO(info.st_mode));

    const QString real = dir.filePath(u"real.csv"_s);
    const QString link = dir.filePath(u"link.csv"_s);
    QFile file(real);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Leaves an empty target, so any byte written through the link would show up in the check
    // further down.
    file.close();
    // A link to a regular file, or a dangling one, is replaced by the report, never written through.
    QVERIFY(QFile::link(real, link));
    QCOMPARE(ReportFileWriter::write(QUrl::fromLocalFile(link), u"instead of the link"_s), std::nullopt);
    // The name must now belong to a regular file of its own. The two reads that follow show the
    // old target untouched and the report under the link's name.
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray());
    file.close();
    QFile replaced(link);
    QVERIFY(replaced.open(QIODevice::ReadOnly));
    QCOMPARE(replaced.readAll(), QByteArray("instead of the link"));
    const QString dangling = dir.filePath(u"dangling.csv"_s);
    // Never created by the test. Opening the dangling link for writing would create it, so its
    // absence afterwards shows that the link wasn't followed.
    const QString nowhere = dir.filePath(u"nowhere.csv"_s);
    QVERIFY(QFile::link(nowhere, dangling));
    QCOMPARE(ReportFileWriter::write(QUrl::fromLocalFile(dangling), u"report"_s), std::nullopt);
    QVERIFY(!QFileInfo::exists(nowhere));
    QVERIFY(!QFileInfo(dangling).isSymLink());
}

QTEST_GUILESS_MAIN(TestCSVReport)
#include "tst_csvreport.moc"
