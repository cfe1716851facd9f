#include "AudioFixtures.h"
#include "CliFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <cmath>
#include <csignal>
#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Derives the ffprobe path from the configured ffmpeg path, so both come from the same
// installation.
QString ffprobe()
{
    QString path = QStringLiteral(SONAVEL_TEST_FFMPEG);
    // Only the last match is replaced: /opt/ffmpeg/bin/ffmpeg becomes /opt/ffmpeg/bin/ffprobe,
    // with the folder name left alone. The configured path has to contain "ffmpeg".
    return path.replace(path.lastIndexOf(u"ffmpeg"_s), 6, u"ffprobe"_s);
}

// Returns what ffprobe prints, or nothing when it fails or takes over 60 seconds. The callers
// parse that as JSON, so a failed probe looks to them like a file without tags or streams.
QByteArray probe(const QStringList& arguments)
{
    QProcess process;
    // With the null device as input the child cannot wait for something to be typed.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(ffprobe(), QStringList{u"-v"_s, u"error"_s} + arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        return {};
    }
    return process.readAllStandardOutput();
}

// Every tag ffprobe reads, of the container and its streams, by upper-case name.
QHash<QString, QString> tagsOf(const QString& path)
{
    const QJsonObject root =
        QJsonDocument::fromJson(probe({u"-show_entries"_s, u"format_tags:stream_tags"_s, u"-of"_s, u"json"_s, path}))
            .object();
    QHash<QString, QString> tags;
    const auto take = [&tags](const QJsonObject& object) {
        const QJsonObject found = object.value(u"tags"_s).toObject();
        for (auto it = found.begin(); it != found.end(); ++it) {
            // Inserting replaces an earlier value, and the container is taken before the streams,
            // so a stream's tag wins over a container tag of the same name. Both places are needed
            // because ffprobe reports Ogg comments on the stream.
            tags.insert(it.key().toUpper(), it.value().toString());
        }
    };
    take(root.value(u"format"_s).toObject());
    for (const QJsonValue& stream : root.value(u"streams"_s).toArray()) {
        take(stream.toObject());
    }
    return tags;
}

int coverCount(const QString& path)
{
    const QJsonObject root =
        QJsonDocument::fromJson(probe({u"-show_entries"_s, u"stream=codec_type"_s, u"-of"_s, u"json"_s, path}))
            .object();
    int covers = 0;
    for (const QJsonValue& stream : root.value(u"streams"_s).toArray()) {
        // ffprobe lists an embedded picture as a video stream, so each one adds 1. The result is
        // also 0 when the probe failed.
        covers += stream.toObject().value(u"codec_type"_s).toString() == u"video"_s;
    }
    return covers;
}

// The decoded samples' digest, as ffmpeg decodes them.
QByteArray decodedDigest(const QString& path)
{
    // Only the first audio stream is mapped and its samples are hashed as 32-bit floats, so tags,
    // cover and container layout have no part in the digest. It is empty when ffmpeg fails.
    const AudioFixtures::FFmpegRun run =
        AudioFixtures::runFFmpeg({u"-v"_s, u"error"_s, u"-i"_s, path, u"-map"_s, u"0:a:0"_s, u"-c:a"_s, u"pcm_f32le"_s,
                                  u"-f"_s, u"md5"_s, u"-"_s});
    return run.exitCode == 0 ? run.stdoutBytes.trimmed() : QByteArray();
}

// Digest of the whole file, tags included, where decodedDigest() covers the audio alone. An
// unreadable file gives an empty array, and two of those compare equal.
QByteArray fileDigest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// The true peak of the decoded first channel, in dBTP: 32 times oversampled through a Kaiser-windowed sinc
// of 64 taps a side.
double referenceTruePeak(const QString& path)
{
    // `-ac 1` mixes down to a single channel; the tone from makeSource() is mono already, so its
    // samples are that channel.
    const AudioFixtures::FFmpegRun run = AudioFixtures::runFFmpeg(
        {u"-v"_s, u"error"_s, u"-i"_s, path, u"-map"_s, u"0:a:0"_s, u"-ac"_s, u"1"_s, u"-f"_s, u"f32le"_s, u"-"_s});
    if (run.exitCode != 0) {
        // Every comparison with NAN is false, so a failed decode makes the caller's `<= 0.1` check
        // fail instead of passing by chance.
        return NAN;
    }
    std::vector<float> x(static_cast<std::size_t>(run.stdoutBytes.size()) / sizeof(float));
    std::memcpy(x.data(), run.stdoutBytes.constData(), x.size() * sizeof(float));
    constexpr int factor = 32;
    constexpr int half = 64;
    // Power series of the modified Bessel function I0, each term made from the one before. For v =
    // 2 the terms run 1, 1, 0.25, and so on towards about 2.28. The window calls it with 0 to 9,
    // where 29 steps are ample.
    const auto bessel0 = [](double v) {
        double sum = 1, term = 1;
        for (int k = 1; k < 30; ++k) {
            term *= (v / (2 * k)) * (v / (2 * k));
            sum += term;
        }
        return sum;
    };
    constexpr double beta = 9.0;
    // One row of 128 weights for each of the 32 positions between two samples, worked out once
    // because the loop below uses them at every sample.
    std::vector<std::vector<double>> phases(factor, std::vector<double>(2 * half));
    for (int p = 0; p < factor; ++p) {
        for (int m = 0; m < 2 * half; ++m) {
            // Distance from tap m to the point p/32 after the current sample. The taps sit at
            // offsets -63 to 64; for p = 8, tap 63 is the current sample at t = -0.25 and tap 64
            // the next one at t = 0.75.
            const double t = (m - half + 1) - double(p) / factor;
            // sin(x)/x has the limit 1 at zero, which is reached at p = 0, m = 63; without the
            // case the division would yield NaN.
            const double sinc = t == 0 ? 1.0 : std::sin(M_PI * t) / (M_PI * t);
            const double r = t / half;
            const double window = std::fabs(r) >= 1 ? 0.0 : bessel0(beta * std::sqrt(1 - r * r)) / bessel0(beta);
            phases[p][m] = sinc * window;
        }
    }
    // Only where the whole kernel lies inside the signal: a codec's cut at the end is no peak of the audio.
    double peak = 0;
    const auto n = static_cast<long>(x.size());
    // The taps reach from i - 63 to i + 64, so these bounds also keep every index inside x. A
    // signal of 128 samples or fewer never enters the loop and ends as minus infinity.
    for (long i = half; i + half < n; ++i) {
        peak = std::max(peak, double(std::fabs(x[static_cast<std::size_t>(i)])));
        // Phase 0 is the sample itself, already taken above, so only the 31 points between samples
        // are interpolated.
        for (int p = 1; p < factor; ++p) {
            double y = 0;
            for (int m = 0; m < 2 * half; ++m) {
                y += x[static_cast<std::size_t>(i + m - half + 1)] * phases[p][m];
            }
            peak = std::max(peak, std::fabs(y));
        }
    }
    return 20 * std::log10(peak);
}

// Reads the number in front of the unit, so "-6.00 dB" gives -6. A missing or malformed tag gives
// NAN, which fails the callers' tolerance checks.
double gainIn(const QString& text)
{
    bool ok = false;
    const double value = text.section(u' ', 0, 0).toDouble(&ok);
    return ok ? value : NAN;
}

} // namespace

// Tag mode through the built tool on fixtures of every container it writes, checked with ffmpeg's reading of them.
class TestCliTag : public QObject, private CliFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        QVERIFY(reset());
        QVERIFY(QDir(root()).mkpath(u"in"_s));
    }

    void formats_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("encoding");
        QTest::addColumn<bool>("withCover");
        QTest::addColumn<bool>("withTitle");

        // The Cyrillic title shows whether text outside ASCII survives the rewrite of the tags.
        const QStringList title{u"-metadata"_s, u"title=Утро"_s, u"-metadata"_s, u"artist=Artist"_s};
        QTest::newRow("flac") << u"a.flac"_s << QStringList{u"-c:a"_s, u"flac"_s} + title << true << true;
        QTest::newRow("mp3 id3v2.4") << u"a.mp3"_s
                                     << QStringList{u"-c:a"_s, u"libmp3lame"_s, u"-id3v2_version"_s, u"4"_s} + title
                                     << true << true;
        // Same file name as the row above but another ID3 version, since formats() checks that the
        // tool keeps the version it finds.
        QTest::newRow("mp3 id3v2.3") << u"a.mp3"_s
                                     << QStringList{u"-c:a"_s, u"libmp3lame"_s, u"-id3v2_version"_s, u"3"_s} + title
                                     << true << true;
        QTest::newRow("m4a") << u"a.m4a"_s << QStringList{u"-c:a"_s, u"aac"_s} + title << true << true;
        QTest::newRow("ogg vorbis") << u"a.ogg"_s << QStringList{u"-c:a"_s, u"libvorbis"_s} + title << false << true;
        QTest::newRow("opus") << u"a.opus"_s << QStringList{u"-c:a"_s, u"libopus"_s} + title << false << true;
        QTest::newRow("wavpack") << u"a.wv"_s << QStringList{u"-c:a"_s, u"wavpack"_s} + title << false << true;
        // ffmpeg prefers a WAV's INFO chunk to its ID3 chunk: this one has none, so ffprobe reads the ID3 tags.
        QTest::newRow("wav") << u"a.wav"_s << QStringList{u"-fflags"_s, u"+bitexact"_s, u"-map_metadata"_s, u"-1"_s}
                             << false << false;
        // ffmpeg puts an ID3 chunk into AIFF only when asked, and the title and artist need one
        // here.
        QTest::newRow("aiff") << u"a.aiff"_s << QStringList{u"-write_id3v2"_s, u"1"_s} + title << false << true;
    }

    void formats()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, encoding);
        QFETCH(bool, withCover);
        QFETCH(bool, withTitle);
        const QString file = path(u"in/"_s + name);
        QVERIFY(makeSource(file, encoding, withCover, -9));
        // Zero stands for "not an MP3" and switches off the version check further down.
        const int id3Version = name.endsWith(u".mp3"_s) ? id3VersionOf(file) : 0;
        const QByteArray audioBefore = decodedDigest(file);
        QVERIFY(!audioBefore.isEmpty());
        // Loudness and peak are taken from the untouched file, so the expected values owe nothing
        // to the tool.
        const auto measured = AudioFixtures::measure(file);
        QVERIFY(measured);
        const double truePeak = referenceTruePeak(file);

        const CliProcess::Run run = cli({u"--tag"_s, u"--json"_s, file});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // Tagging must leave the decoded samples bit for bit the same.
        QCOMPARE(decodedDigest(file), audioBefore);
        const QHash<QString, QString> tags = tagsOf(file);
        if (name.endsWith(u".opus"_s)) {
            // Q7.8 steps to -23 LUFS, and no ReplayGain fields.
            const double r128 = tags.value(u"R128_TRACK_GAIN"_s).toInt() / 256.0;
            QVERIFY2(std::fabs(r128 - (-23 - measured->integratedLUFS)) <= 0.1, qPrintable(QString::number(r128)));
            QVERIFY(!tags.contains(u"REPLAYGAIN_TRACK_GAIN"_s));
        } else {
            const double gain = gainIn(tags.value(u"REPLAYGAIN_TRACK_GAIN"_s));
            // The default reference is -18 LUFS, so a track measured at -12 LUFS should carry
            // about -6 dB.
            QVERIFY2(std::fabs(gain - (-18 - measured->integratedLUFS)) <= 0.1, qPrintable(QString::number(gain)));
            const double peak = tags.value(u"REPLAYGAIN_TRACK_PEAK"_s).toDouble();
            // The peak tag is a linear amplitude and goes to decibels before the comparison:
            // 0.3548 is about -9 dB. An absent tag reads as 0, becomes minus infinity and fails.
            QVERIFY2(std::fabs(20 * std::log10(peak) - truePeak) <= 0.1,
                     qPrintable(QString::number(20 * std::log10(peak)) + u" against "_s + QString::number(truePeak)));
            QCOMPARE(tags.value(u"REPLAYGAIN_REFERENCE_LOUDNESS"_s), u"-18.00 LUFS"_s);
            QVERIFY(tags.value(u"REPLAYGAIN_TRACK_GAIN"_s).endsWith(u" dB"_s));
        }
        if (withTitle) {
            QCOMPARE(tags.value(u"TITLE"_s), u"Утро"_s);
            QCOMPARE(tags.value(u"ARTIST"_s), u"Artist"_s);
        }
        QCOMPARE(coverCount(file), withCover ? 1 : 0);
        if (id3Version != 0) {
            QCOMPARE(id3VersionOf(file), id3Version);
        }
        // With --json the first output line is the object for this one file.
        const QJsonObject line = QJsonDocument::fromJson(run.out.section(u'\n', 0, 0).toUtf8()).object();
        QCOMPARE(line.value(u"status"_s).toString(), u"done"_s);
        QVERIFY(line.value(u"tags"_s).toObject().contains(u"trackGain"_s));
        // Hidden names are listed too, because the tool's working copy starts with a dot; nothing
        // but the source may remain.
        QCOMPARE(QDir(path(u"in"_s)).entryList(QDir::Files | QDir::Hidden), QStringList{name});

        // A second run finds the tags as it would write them and changes no byte.
        const QByteArray bytes = fileDigest(file);
        const CliProcess::Run again = cli({u"--tag"_s, file});
        QVERIFY2(again.exitCode == 0, qPrintable(again.err));
        QVERIFY2(again.out.contains(u"Tags up to date"_s), qPrintable(again.out));
        QCOMPARE(fileDigest(file), bytes);
    }

    // A chosen reference, and one album gain over two tracks of different loudness.
    void referenceAndAlbum()
    {
        QVERIFY(makeSource(path(u"in/a.flac"_s), {}, false, -6));
        QVERIFY(makeSource(path(u"in/b.flac"_s), {}, false, -16));
        // ffmpeg measures the album as the two tracks played one after the other.
        const AudioFixtures::FFmpegRun joined =
            AudioFixtures::runFFmpeg({u"-v"_s, u"error"_s, u"-i"_s, path(u"in/a.flac"_s), u"-i"_s, path(u"in/b.flac"_s),
                                      u"-filter_complex"_s, u"[0:a][1:a]concat=n=2:v=0:a=1"_s, path(u"album.wav"_s)});
        QCOMPARE(joined.exitCode, 0);
        const auto album = AudioFixtures::measure(path(u"album.wav"_s));
        QVERIFY(album);

        const CliProcess::Run run = cli({u"--tag"_s, u"--album"_s, u"-t"_s, u"-16"_s, path(u"in"_s)});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        double highest = 0;
        QStringList albumPeaks;
        for (const QString& name : {u"a.flac"_s, u"b.flac"_s}) {
            const QHash<QString, QString> tags = tagsOf(path(u"in/"_s + name));
            const auto track = AudioFixtures::measure(path(u"in/"_s + name));
            QVERIFY(track);
            QCOMPARE(tags.value(u"REPLAYGAIN_REFERENCE_LOUDNESS"_s), u"-16.00 LUFS"_s);
            QVERIFY(std::fabs(gainIn(tags.value(u"REPLAYGAIN_TRACK_GAIN"_s)) - (-16 - track->integratedLUFS)) <= 0.1);
            // Averaging the two loudness figures would miss this. The tracks lie 10 dB apart, so
            // their powers are 1 and 0.1, the mean is 0.55, and the album sits about 2.6 dB below
            // the louder track, not 5.
            QVERIFY2(std::fabs(gainIn(tags.value(u"REPLAYGAIN_ALBUM_GAIN"_s)) - (-16 - album->integratedLUFS)) <= 0.1,
                     qPrintable(tags.value(u"REPLAYGAIN_ALBUM_GAIN"_s)));
            highest = std::max(highest, tags.value(u"REPLAYGAIN_TRACK_PEAK"_s).toDouble());
            albumPeaks.append(tags.value(u"REPLAYGAIN_ALBUM_PEAK"_s));
        }
        QCOMPARE(albumPeaks.at(0), albumPeaks.at(1));
        // The album peak is the larger of the two track peaks, and both files carry it.
        QCOMPARE(albumPeaks.at(0).toDouble(), highest);
    }

    void linksAndFileFacts_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("hard link") << u"hard"_s;
        QTest::newRow("symbolic link") << u"symbolic"_s;
        QTest::newRow("dates kept") << u"dates"_s;
    }

    // A second hard link keeps its file, a symbolic link stays a link, and the permission bits (and with
    // --preserve-mtime the dates) carry over to the tagged file.
    void linksAndFileFacts()
    {
        QFETCH(QString, kind);
        const QString file = path(u"in/a.flac"_s);
        const QString link = path(u"in/b.flac"_s);
        QVERIFY(makeSource(file, {}, false, -9));
        // Mode 0640, so a replacement file created with 0644 or 0600 would show up in the st_mode
        // comparison.
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        const QDateTime old = QDateTime::currentDateTime().addDays(-3);
        {
            // The time is set after the content and permissions are in place, since a later write
            // would move it. The block closes the file before the tool runs.
            QFile touched(file);
            QVERIFY(touched.open(QIODevice::ReadWrite));
            QVERIFY(touched.setFileTime(old, QFileDevice::FileModificationTime));
        }
        struct stat before {};
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &before), 0);
        QStringList arguments{u"--tag"_s};
        if (kind == u"hard"_s) {
            // In both link rows the tool is given the link, while the checks read `file`, so the
            // tags must have reached the shared data.
            QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(link).constData()), 0);
            arguments << link;
        } else if (kind == u"symbolic"_s) {
            QVERIFY(QFile::link(file, link));
            arguments << link;
        } else {
            arguments << u"--preserve-mtime"_s << file;
        }

        const CliProcess::Run run = cli(arguments);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY(!tagsOf(file).value(u"REPLAYGAIN_TRACK_GAIN"_s).isEmpty());
        struct stat after {};
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &after), 0);
        QCOMPARE(after.st_mode, before.st_mode);
        if (kind == u"hard"_s) {
            // Renaming a tagged copy over one name would give that name a new inode and leave the
            // other with the old content. The same inode and a count of 2 rule that out.
            QCOMPARE(after.st_ino, before.st_ino);
            QCOMPARE(after.st_nlink, nlink_t(2));
        } else if (kind == u"symbolic"_s) {
            // A rename onto the link's own path would have turned it into a regular file.
            QVERIFY(QFileInfo(link).isSymLink());
        } else {
            QCOMPARE(QFileInfo(file).lastModified(), old);
        }
        // Source and link make 2 entries, the dates row has the source alone; one more would be a
        // leftover copy.
        QCOMPARE(QDir(path(u"in"_s)).entryList(QDir::Files | QDir::Hidden | QDir::System).size(),
                 kind == u"dates"_s ? 1 : 2);
    }

    // Loudness tags of another scheme stay in the file and are named.
    void otherSchemesAreKeptAndNamed()
    {
        const QString file = path(u"in/a.mp3"_s);
        QVERIFY(makeSource(file, {u"-c:a"_s, u"libmp3lame"_s, u"-metadata"_s, u"iTunNORM= 00000300 00000300"_s}, false,
                           -9));
        const CliProcess::Run run = cli({u"--tag"_s, file});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.out.contains(u"other loudness tags kept: iTunNORM"_s), qPrintable(run.out));
        // tagsOf() upper-cases names, hence the spelling here, and the value must keep its leading
        // space.
        QCOMPARE(tagsOf(file).value(u"ITUNNORM"_s), u" 00000300 00000300"_s);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");

        QTest::newRow("read-only file") << u"file"_s << u"en"_s << u"The file is read-only"_s;
        QTest::newRow("read-only file, ru") << u"file"_s << u"ru"_s << u"Файл только для чтения"_s;
        QTest::newRow("read-only folder") << u"folder"_s << u"en"_s << u"doesn’t have permission"_s;
        QTest::newRow("full disk") << u"disk"_s << u"en"_s << u"The disk is full"_s;
        QTest::newRow("full disk, ru") << u"disk"_s << u"ru"_s << u"Диск заполнен"_s;
    }

    // A file that cannot be written fails alone, with its reason, and stays exactly as it was.
    void failures()
    {
        QFETCH(QString, failure);
        QFETCH(QString, language);
        QFETCH(QString, message);
        QString folder = path(u"in"_s);
        // Permission bits do not hold root back, so the refusal this row waits for would not come.
        if (failure == u"folder"_s && ::geteuid() == 0) {
            QSKIP("root writes into a read-only folder");
        }
        if (failure == u"disk"_s) {
            folder = path(u"small"_s);
            QVERIFY(QDir().mkpath(folder));
            // A file system of its own can be filled without touching the real disk. Mounting
            // needs privileges, so an ordinary user gets a skip, not a failure.
            if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=400k") != 0) {
                QSKIP("no tmpfs can be mounted here");
            }
            // Noted at once, because a failing check below returns early and cleanup() must still
            // know what to unmount.
            m_mounted = folder;
        }
        const QString broken = folder + u"/broken.flac"_s;
        // Stays in `in` even in the disk row, so the full file system does not reach it.
        const QString fine = path(u"in/fine.flac"_s);
        QVERIFY(makeSource(broken, {}, false, -9));
        QVERIFY(makeSource(fine, {}, false, -9));
        if (failure == u"disk"_s) {
            // Fill what is left, so the copy cannot be made.
            QFile filler(folder + u"/filler"_s);
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'x');
            // flush() is what meets the full disk: QFile buffers writes, and write() alone could
            // go on succeeding for a while.
            while (filler.write(block) == block.size() && filler.flush()) {
            }
        }
        if (failure == u"file"_s) {
            QVERIFY(QFile::setPermissions(broken, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        }
        if (failure == u"folder"_s) {
            // Without the write bit no file can be created or renamed in the folder, while read
            // and execute still allow listing it and opening broken.flac for the digest below.
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        }
        const QByteArray before = fileDigest(broken);
        const QStringList filesBefore = QDir(folder).entryList(QDir::Files | QDir::Hidden);

        const CliProcess::Run run = cli({u"--tag"_s, u"--language"_s, language, broken, fine});
        if (failure == u"folder"_s) {
            // Given back before the first check that can return early; otherwise the temporary
            // directory could not delete its content.
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // Status 1 reports a file that failed in a run that did start; command lines that cannot
        // run end with 2.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.out.contains(message), qPrintable(run.out));
        QCOMPARE(fileDigest(broken), before);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), filesBefore);
        QVERIFY(tagsOf(broken).value(u"REPLAYGAIN_TRACK_GAIN"_s).isEmpty());
        QVERIFY(!tagsOf(fine).value(u"REPLAYGAIN_TRACK_GAIN"_s).isEmpty());
    }

    // Ctrl-C while a long file is being tagged: the file is either as it was or fully tagged, and no copy is left.
    void interruptedRun()
    {
        const QString file = path(u"in/long.flac"_s);
        QVERIFY(AudioFixtures::makeFromLavfi(file, u"anoisesrc=d=120:c=pink:r=44100:a=0.3"_s, {u"-ac"_s, u"2"_s}));
        const QByteArray audioBefore = decodedDigest(file);
        const QByteArray before = fileDigest(file);
        QProcess process;
        prepare(process);
        process.setArguments({u"--tag"_s, file});
        process.start();
        QVERIFY(process.waitForStarted());
        // Interrupted once its copy appears, or at the end if it never shows.
        const QDir folder(path(u"in"_s));
        while (process.state() == QProcess::Running &&
               folder.entryList({u".svtag-*"_s}, QDir::Files | QDir::Hidden).isEmpty()) {
            process.waitForFinished(5);
        }
        if (process.state() == QProcess::Running) {
            ::kill(static_cast<pid_t>(process.processId()), SIGINT);
        }
        QVERIFY(process.waitForFinished(120000));
        QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden), QStringList{u"long.flac"_s});
        QCOMPARE(decodedDigest(file), audioBefore);
        const bool untouched = fileDigest(file) == before;
        const bool tagged = !tagsOf(file).value(u"REPLAYGAIN_TRACK_GAIN"_s).isEmpty();
        QVERIFY(untouched != tagged);
    }

    void cleanup()
    {
        if (!m_mounted.isEmpty()) {
            ::umount(QFile::encodeName(m_mounted).constData());
            m_mounted.clear();
        }
    }

private:
    // A one-second 1 kHz mono sine at `peakDBFS`, with a small cover picture when asked.
    bool makeSource(const QString& file, const QStringList& encoding, bool withCover, double peakDBFS) const
    {
        // Decibels to linear amplitude: -9 gives 10^(-0.45), written into the expression as
        // 0.354813.
        const double amplitude = std::pow(10.0, peakDBFS / 20.0);
        QStringList arguments{u"-v"_s,
                              u"error"_s,
                              u"-y"_s,
                              u"-f"_s,
                              u"lavfi"_s,
                              u"-i"_s,
                              u"aevalsrc=%1*sin(2*PI*1000*t):s=48000:d=1"_s.arg(amplitude, 0, 'f', 6)};
        if (withCover) {
            // The picture is a second input, so it must precede the output options. With two
            // inputs the explicit maps choose the streams, and one PNG frame marked attached_pic
            // is stored as a cover, not as a video track.
            arguments << u"-f"_s << u"lavfi"_s << u"-i"_s << u"color=c=red:s=16x16:d=1"_s << u"-map"_s << u"0:a"_s
                      << u"-map"_s << u"1:v"_s << u"-frames:v"_s << u"1"_s << u"-c:v"_s << u"png"_s
                      << u"-disposition:v"_s << u"attached_pic"_s;
        }
        // `encoding` lands after all inputs and so applies to the output. When it is empty, ffmpeg
        // picks the codec from the file extension.
        return AudioFixtures::runFFmpeg(arguments + encoding + QStringList{file}).exitCode == 0;
    }

    // An ID3v2 tag opens with "ID3" and then its major version byte, so the result is 3 or 4 for
    // the MP3 rows. 0 means no such tag at the start, -1 an unreadable file.
    static int id3VersionOf(const QString& file)
    {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly)) {
            return -1;
        }
        const QByteArray head = in.read(4);
        return head.startsWith("ID3") ? head.at(3) : 0;
    }

    // Mount point that cleanup() still has to release; empty when nothing is mounted.
    QString m_mounted;
};

QTEST_GUILESS_MAIN(TestCliTag)
#include "tst_cli_tag.moc"
