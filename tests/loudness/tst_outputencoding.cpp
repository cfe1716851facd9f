#include "AudioFixtures.h"

#include "loudness/AudioMetadata.h"
#include "loudness/OutputEncoding.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

Q_DECLARE_METATYPE(std::optional<qint64>)

class TestOutputEncoding : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void resolve_data()
    {
        QTest::addColumn<SourceAudioFormat>("source");
        QTest::addColumn<OutputFormatMode>("mode");
        QTest::addColumn<OutputBitDepth>("depth");
        QTest::addColumn<QString>("originalExtension");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QStringList>("codec");

        const QStringList lame{QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-q:a"),
                               QStringLiteral("2"),    QStringLiteral("-c:v"),       QStringLiteral("copy")};
        const QStringList aac{QStringLiteral("-c:a"), QStringLiteral("aac"),  QStringLiteral("-b:a"),
                              QStringLiteral("256k"), QStringLiteral("-c:v"), QStringLiteral("copy")};
        auto pcm = [](const char* codec) { return QStringList{QStringLiteral("-c:a"), QString::fromLatin1(codec)}; };
        using S = SourceAudioFormat;
        using M = OutputFormatMode;
        using D = OutputBitDepth;

        QTest::newRow("keep wav 16") << S::wav << M::keepOriginal << D::bit16 << QStringLiteral("WAV")
                                     << QStringLiteral("wav") << pcm("pcm_s16le");
        QTest::newRow("keep wav 24") << S::wav << M::keepOriginal << D::bit24 << QStringLiteral("wav")
                                     << QStringLiteral("wav") << pcm("pcm_s24le");
        QTest::newRow("keep aiff keeps upper case") << S::aiff << M::keepOriginal << D::bit16 << QStringLiteral("AIFF")
                                                    << QStringLiteral("AIFF") << pcm("pcm_s16be");
        QTest::newRow("keep take.AIF") << S::aif << M::keepOriginal << D::bit24 << QStringLiteral("AIF")
                                       << QStringLiteral("AIF") << pcm("pcm_s24be");
        QTest::newRow("keep mp3") << S::mp3 << M::keepOriginal << D::bit24 << QStringLiteral("mp3")
                                  << QStringLiteral("mp3") << lame;
        QTest::newRow("keep m4a ignores depth")
            << S::m4a << M::keepOriginal << D::bit16 << QStringLiteral("M4A") << QStringLiteral("m4a") << aac;
        QTest::newRow("keep caf") << S::caf << M::keepOriginal << D::bit16 << QStringLiteral("caf")
                                  << QStringLiteral("caf") << pcm("pcm_s16be");
        QTest::newRow("wav from m4a") << S::m4a << M::wav << D::bit24 << QStringLiteral("m4a") << QStringLiteral("wav")
                                      << pcm("pcm_s24le");
        QTest::newRow("aiff from wav 24")
            << S::wav << M::aiff << D::bit24 << QStringLiteral("wav") << QStringLiteral("aiff") << pcm("pcm_s24be");
        QTest::newRow("aiff from AIF is lower case")
            << S::aif << M::aiff << D::bit16 << QStringLiteral("AIF") << QStringLiteral("aiff") << pcm("pcm_s16be");
        QTest::newRow("mp3 from wav ignores depth")
            << S::wav << M::mp3 << D::bit24 << QStringLiteral("wav") << QStringLiteral("mp3") << lame;
        QTest::newRow("caf from mp3") << S::mp3 << M::caf << D::bit24 << QStringLiteral("mp3") << QStringLiteral("caf")
                                      << pcm("pcm_s24be");
    }
    void resolve()
    {
        QFETCH(SourceAudioFormat, source);
        QFETCH(OutputFormatMode, mode);
        QFETCH(OutputBitDepth, depth);
        QFETCH(QString, originalExtension);
        QFETCH(QString, extension);
        QFETCH(QStringList, codec);
        QCOMPARE(OutputEncoding::resolve(source, mode, depth, originalExtension), (OutputEncoding{extension, codec}));
    }

    void sampleRate_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<int>("rate");
        QTest::addColumn<std::optional<qint64>>("expected");
        QTest::newRow("wav 44100") << QStringLiteral("a.wav") << 44100 << std::optional<qint64>(44100);
        QTest::newRow("aiff 96000") << QStringLiteral("a.aiff") << 96000 << std::optional<qint64>(96000);
        QTest::newRow("caf 22050") << QStringLiteral("a.caf") << 22050 << std::optional<qint64>(22050);
        QTest::newRow("mp3 32000") << QStringLiteral("a.mp3") << 32000 << std::optional<qint64>(32000);
        QTest::newRow("m4a 44100") << QStringLiteral("a.m4a") << 44100 << std::optional<qint64>(44100);
        QTest::newRow("text named .wav") << QStringLiteral("notes.wav") << 0 << std::optional<qint64>();
        QTest::newRow("missing file") << QStringLiteral("missing.wav") << -1 << std::optional<qint64>();
    }
    void sampleRate()
    {
        QFETCH(QString, fileName);
        QFETCH(int, rate);
        QFETCH(std::optional<qint64>, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(fileName);
        if (rate > 0) {
            QVERIFY(AudioFixtures::makeTone(path, 0.3, -12, rate));
        } else if (rate == 0) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("these are notes, not audio\n");
        }
        QCOMPARE(AudioMetadata::sampleRate(QUrl::fromLocalFile(path)), expected);
    }
};

QTEST_GUILESS_MAIN(TestOutputEncoding)
#include "tst_outputencoding.moc"
