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
        QTest::addColumn<QString>("container");
        QTest::addColumn<int>("bits");
        using S = SourceAudioFormat;
        using M = OutputFormatMode;
        using D = OutputBitDepth;

        QTest::newRow("keep wav 16") << S::wav << M::keepOriginal << D::bit16 << QStringLiteral("WAV")
                                     << QStringLiteral("wav") << QStringLiteral("wav") << 16;
        QTest::newRow("keep wav 24") << S::wav << M::keepOriginal << D::bit24 << QStringLiteral("wav")
                                     << QStringLiteral("wav") << QStringLiteral("wav") << 24;
        QTest::newRow("keep aiff keeps upper case") << S::aiff << M::keepOriginal << D::bit16 << QStringLiteral("AIFF")
                                                    << QStringLiteral("AIFF") << QStringLiteral("aiff") << 16;
        QTest::newRow("keep take.AIF") << S::aif << M::keepOriginal << D::bit24 << QStringLiteral("AIF")
                                       << QStringLiteral("AIF") << QStringLiteral("aiff") << 24;
        QTest::newRow("keep mp3") << S::mp3 << M::keepOriginal << D::bit24 << QStringLiteral("mp3")
                                  << QStringLiteral("mp3") << QStringLiteral("mp3") << 0;
        QTest::newRow("keep m4a ignores depth") << S::m4a << M::keepOriginal << D::bit16 << QStringLiteral("M4A")
                                                << QStringLiteral("m4a") << QStringLiteral("m4a") << 0;
        QTest::newRow("keep caf") << S::caf << M::keepOriginal << D::bit16 << QStringLiteral("caf")
                                  << QStringLiteral("caf") << QStringLiteral("caf") << 16;
        QTest::newRow("wav from m4a") << S::m4a << M::wav << D::bit24 << QStringLiteral("m4a") << QStringLiteral("wav")
                                      << QStringLiteral("wav") << 24;
        QTest::newRow("aiff from wav 24") << S::wav << M::aiff << D::bit24 << QStringLiteral("wav")
                                          << QStringLiteral("aiff") << QStringLiteral("aiff") << 24;
        QTest::newRow("aiff from AIF is lower case") << S::aif << M::aiff << D::bit16 << QStringLiteral("AIF")
                                                     << QStringLiteral("aiff") << QStringLiteral("aiff") << 16;
        QTest::newRow("mp3 from wav ignores depth") << S::wav << M::mp3 << D::bit24 << QStringLiteral("wav")
                                                    << QStringLiteral("mp3") << QStringLiteral("mp3") << 0;
        QTest::newRow("caf from mp3") << S::mp3 << M::caf << D::bit24 << QStringLiteral("mp3") << QStringLiteral("caf")
                                      << QStringLiteral("caf") << 24;
    }
    void resolve()
    {
        QFETCH(SourceAudioFormat, source);
        QFETCH(OutputFormatMode, mode);
        QFETCH(OutputBitDepth, depth);
        QFETCH(QString, originalExtension);
        QFETCH(QString, extension);
        QFETCH(QString, container);
        QFETCH(int, bits);
        const OutputEncoding encoding = OutputEncoding::resolve(source, mode, depth, originalExtension);
        QCOMPARE(encoding, (OutputEncoding{extension, container, bits}));
        QCOMPARE(encoding.isLossy(), bits == 0);
        const EngineRenderSpec spec = encoding.renderSpec(44100, -3.5);
        QCOMPARE(spec, (EngineRenderSpec{container, bits == 0 ? 24 : bits, 44100, -3.5, true}));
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
