#include "loudness/OutputEncoding.h"

#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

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
        const int kept = keepSourceBitDepth;
        QTest::newRow("flac from wav") << S::wav << M::flac << D::bit16 << u"wav"_s << u"flac"_s << u"flac"_s << 16;
        QTest::newRow("flac keeps the depth")
            << S::mp3 << M::flac << D::keep << u"mp3"_s << u"flac"_s << u"flac"_s << kept;
        QTest::newRow("wav keeps the depth")
            << S::flac << M::wav << D::keep << u"flac"_s << u"wav"_s << u"wav"_s << kept;
        QTest::newRow("opus ignores depth") << S::wav << M::opus << D::bit16 << u"wav"_s << u"opus"_s << u"opus"_s << 0;
        QTest::newRow("m4a from flac") << S::flac << M::m4a << D::bit24 << u"flac"_s << u"m4a"_s << u"m4a"_s << 0;
        QTest::newRow("keep flac") << S::flac << M::keepOriginal << D::keep << u"FLAC"_s << u"flac"_s << u"flac"_s
                                   << kept;
        QTest::newRow("keep wavpack as flac")
            << S::wv << M::keepOriginal << D::bit24 << u"wv"_s << u"flac"_s << u"flac"_s << 24;
        QTest::newRow("keep opus") << S::opus << M::keepOriginal << D::bit24 << u"opus"_s << u"opus"_s << u"opus"_s
                                   << 0;
        QTest::newRow("vorbis becomes opus")
            << S::ogg << M::keepOriginal << D::bit24 << u"ogg"_s << u"opus"_s << u"opus"_s << 0;
        QTest::newRow("oga becomes opus")
            << S::oga << M::keepOriginal << D::bit16 << u"oga"_s << u"opus"_s << u"opus"_s << 0;
        for (const auto& [format, name] : {std::pair{S::aac, u"aac"_s}, std::pair{S::wma, u"wma"_s}}) {
            QTest::newRow(qPrintable(u"keep "_s + name + u" as m4a"_s))
                << format << M::keepOriginal << D::bit24 << name << u"m4a"_s << u"m4a"_s << 0;
        }
        QTest::newRow("flac from mp4 is audio alone")
            << S::mp4 << M::flac << D::bit16 << u"mp4"_s << u"flac"_s << u"flac"_s << 16;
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
        QCOMPARE(encoding.fileExtension, extension);
        QCOMPARE(EngineMessages::containerName(encoding.container), container);
        QCOMPARE(encoding.bitDepth, bits);
        // Matroska may hold FLAC but is held to the lossy tolerances, as it is Opus for a lossy source.
        QCOMPARE(encoding.isLossy(), bits == 0 || container == u"mka"_s);
        const EngineRenderSpec renderSpec = encoding.renderSpec(44100, -3.5);
        // The engine keeps the source's depth at the same value; a lossy codec ignores it.
        const int engineDepth = bits == 0 ? 24 : bits;
        QCOMPARE(renderSpec, (EngineRenderSpec{encoding.container, engineDepth, 44100, -3.5, true}));
    }

    // A video kept as it is stays a video: its own container under its own extension, every track normalised.
    void keepsAVideoAVideo_data()
    {
        using S = SourceAudioFormat;
        QTest::addColumn<SourceAudioFormat>("source");
        QTest::addColumn<QString>("originalExtension");
        QTest::addColumn<QString>("muxer");
        QTest::newRow("mp4") << S::mp4 << u"mp4"_s << u"mp4"_s;
        QTest::newRow("m4v is written as MP4") << S::m4v << u"m4v"_s << u"mp4"_s;
        QTest::newRow("MOV keeps its case") << S::mov << u"MOV"_s << u"mov"_s;
        QTest::newRow("mkv") << S::mkv << u"mkv"_s << u"matroska"_s;
        QTest::newRow("webm") << S::webm << u"webm"_s << u"webm"_s;
    }
    void keepsAVideoAVideo()
    {
        QFETCH(SourceAudioFormat, source);
        QFETCH(QString, originalExtension);
        QFETCH(QString, muxer);
        const OutputEncoding encoding =
            OutputEncoding::resolve(source, OutputFormatMode::keepOriginal, OutputBitDepth::bit24, originalExtension);
        QVERIFY(encoding.isVideo());
        QCOMPARE(encoding.fileExtension, originalExtension);
        QCOMPARE(encoding.videoMuxer, muxer);
        QVERIFY(!OutputEncoding::resolve(source, OutputFormatMode::m4a, OutputBitDepth::bit24, originalExtension)
                     .isVideo());
    }
};

QTEST_GUILESS_MAIN(TestOutputEncoding)
#include "tst_outputencoding.moc"
