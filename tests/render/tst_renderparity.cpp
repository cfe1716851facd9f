// Renders the same fixtures with the ffmpeg program, with the command line Sonavel ran before the
// render moved into the engine, and with AudioRenderer, and compares what ffprobe and an independent
// ebur128 measurement see.
#include "AudioFixtures.h"
#include "RenderTestSupport.h"

#include "loudness/OutputEncoding.h"
#include "render/AudioRenderer.h"
#include "render/OutputRate.h"

#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <future>
#include <optional>

using namespace Qt::StringLiterals;
using namespace RenderTestSupport;

// Lets the enum be a column type in the data tables, which addColumn and QFETCH handle through its
// meta type. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(RenderContainer)

namespace {

// One target format. The name only labels a test row; the container and depth go into the render
// spec of both renders.
struct Output {
    const char* name;
    RenderContainer container;
    int bitDepth;
};

// parity_data crosses these 6 with the 7 inputs and 2 modes, which gives 84 rows.
// tableMatchesTheService_data repeats the list by hand, so a new entry here needs a row there too.
constexpr Output outputs[] = {
    {"wav16", RenderContainer::wav, 16}, {"wav24", RenderContainer::wav, 24}, {"aiff24", RenderContainer::aiff, 24},
    {"caf16", RenderContainer::caf, 16}, {"mp3", RenderContainer::mp3, 16},   {"m4a", RenderContainer::m4a, 16},
};

// Normalising applies a gain that the filter text rounds to two decimals; the in-process render gets that value.
constexpr double normalisingGain = 2.75;
// The dash and the Cyrillic letters lie outside ASCII, so a tag written or read in the wrong
// encoding shows up as a different title.
const QString title = u"Parity – Тест"_s;

// Each name is a file that initTestCase has to create, a key into m_sourceProbes, and, through its
// suffix, the source's container.
const QStringList inputs{u"stereo48.wav"_s,   u"mono96.wav"_s, u"stereo44.aiff"_s, u"mono.caf"_s,
                         u"surround51.wav"_s, u"cover.mp3"_s,  u"cover.m4a"_s};

// What is read from one rendered file. parity checks both optionals before it looks inside them;
// an empty cover stands for a file without one.
struct ReadBack {
    std::optional<Probe> probe;
    QByteArray cover;
    std::optional<AudioFixtures::Measurement> level;
};

// Works from its path alone and uses no state of the test object, so two calls can run on
// different threads.
ReadBack readBack(const QString& path)
{
    return {probe(path), coverBytes(path), AudioFixtures::measure(path)};
}

bool isPcm(RenderContainer container)
{
    // Decided by exclusion: a new lossy container counts as PCM, with its exact length and no
    // cover, until it is named here.
    return container != RenderContainer::mp3 && container != RenderContainer::m4a;
}

// Tags the in-process render leaves out on purpose: the old container's brands. An AIFF from it
// carries an ID3 chunk (for the cover), in which the muxer names itself as encoder.
QJsonValue withoutDroppedTags(const QJsonValue& tags, RenderContainer container)
{
    // A missing tags value turns into an empty object here, so a file without tags equals one
    // whose only tags were dropped.
    QJsonObject kept = tags.toObject();
    for (const QString& key : {u"major_brand"_s, u"minor_version"_s, u"compatible_brands"_s}) {
        kept.remove(key);
    }
    // For the other containers the encoder tag stays in and has to match.
    if (container == RenderContainer::aiff) {
        kept.remove(u"encoder"_s);
    }
    return kept;
}

QString describe(const QJsonValue& value)
{
    // A JSON document holds only an array or an object at its top, so a single value is wrapped:
    // the string 48000 prints as ["48000"], its quotes telling it from a number.
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
}

} // namespace

class TestRenderParity : public QObject {
    Q_OBJECT

private slots:
    // The order matters: the picture comes before the files that embed it, and the probes after
    // all the sources. A failure here keeps the test functions from running.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_sources.isValid());
        using AudioFixtures::makeFromLavfi;
        const QStringList tagged{u"-metadata"_s, u"title="_s + title};
        const QString cover = source(u"cover.png"_s);
        // The colour source never ends by itself; one frame makes it a still picture.
        QVERIFY(makeFromLavfi(cover, u"color=c=orange:s=32x32"_s, {u"-frames:v"_s, u"1"_s}));
        // An explicit map turns off ffmpeg's own choice of streams, so the audio is mapped as well
        // as the picture. Copying the video stream keeps the PNG as it is instead of encoding it
        // again.
        const QStringList withCover{u"-i"_s,          cover,     u"-map"_s,
                                    u"0:a"_s,         u"-map"_s, u"1:v"_s,
                                    u"-c:v"_s,        u"copy"_s, u"-disposition:v:0"_s,
                                    u"attached_pic"_s};

        QVERIFY(makeFromLavfi(source(u"stereo48.wav"_s),
                              u"aevalsrc=0.3*sin(2*PI*440*t)|0.2*sin(2*PI*660*t):s=48000:d=1.5"_s,
                              tagged + QStringList{u"-c:a"_s, u"pcm_s16le"_s}));
        // MP3 has no 96 kHz, so this source normalised to mp3 depends on the fallback rate.
        QVERIFY(makeFromLavfi(source(u"mono96.wav"_s), u"aevalsrc=0.4*sin(2*PI*1000*t):s=96000:d=1"_s,
                              tagged + QStringList{u"-c:a"_s, u"pcm_s24le"_s}));
        QVERIFY(makeFromLavfi(source(u"stereo44.aiff"_s),
                              u"aevalsrc=0.25*sin(2*PI*330*t)|0.3*sin(2*PI*1500*t):s=44100:d=1.5"_s, tagged));
        QVERIFY(makeFromLavfi(source(u"mono.caf"_s), u"aevalsrc=0.35*sin(2*PI*520*t):s=48000:d=1"_s,
                              tagged + QStringList{u"-c:a"_s, u"pcm_s24be"_s}));
        // Six expressions for the six channels of 5.1, the fourth being the low-frequency one.
        // This is the source with more than two channels, and so the one that brings in the
        // downmix.
        QVERIFY(makeFromLavfi(source(u"surround51.wav"_s),
                              u"aevalsrc=0.2*sin(2*PI*300*t)|0.2*sin(2*PI*400*t)|0.2*sin(2*PI*500*t)|"
                              "0.1*sin(2*PI*60*t)|0.15*sin(2*PI*700*t)|0.15*sin(2*PI*800*t):c=5.1:s=48000:d=1"_s,
                              tagged));
        // withCover goes first because it holds another input: ffmpeg applies options to the file
        // that follows them, so the tags and codec must come after the last -i.
        QVERIFY(makeFromLavfi(source(u"cover.mp3"_s),
                              u"aevalsrc=0.3*sin(2*PI*440*t)|0.3*sin(2*PI*550*t):s=44100:d=1.5"_s,
                              withCover + tagged + QStringList{u"-c:a"_s, u"libmp3lame"_s}));
        QVERIFY(makeFromLavfi(source(u"cover.m4a"_s),
                              u"aevalsrc=0.3*sin(2*PI*440*t)|0.3*sin(2*PI*550*t):s=44100:d=1.5"_s,
                              withCover + tagged + QStringList{u"-c:a"_s, u"aac"_s}));
        // Probed once, as each source serves 12 rows. A probe that failed is stored too and stops
        // the row that asks for it.
        for (const QString& name : inputs) {
            m_sourceProbes.insert(name, probe(source(name)));
        }
        m_cover = coverBytes(source(u"cover.m4a"_s));
        QVERIFY(!m_cover.isEmpty());
        // Both sources must hold the same picture, since parity checks the covers from either
        // against the single m_cover.
        QCOMPARE(coverBytes(source(u"cover.mp3"_s)), m_cover);
    }

    void init()
    {
        // Runs before each row. Replacing the pointer deletes the previous directory, so the fixed
        // names program and engine can't pick up a file left by an earlier row.
        m_out = std::make_unique<QTemporaryDir>();
        QVERIFY(m_out->isValid());
    }

    // The table's containers and depths are the ones the processing service asks the engine for.
    void tableMatchesTheService_data()
    {
        QTest::addColumn<SourceAudioFormat>("format");
        QTest::addColumn<OutputFormatMode>("mode");
        QTest::addColumn<OutputBitDepth>("depth");
        QTest::addColumn<RenderContainer>("container");
        QTest::addColumn<int>("bitDepth");
        using S = SourceAudioFormat;
        using M = OutputFormatMode;
        using D = OutputBitDepth;
        using C = RenderContainer;
        QTest::newRow("wav16") << S::wav << M::wav << D::bit16 << C::wav << 16;
        QTest::newRow("wav24") << S::mp3 << M::wav << D::bit24 << C::wav << 24;
        QTest::newRow("aiff24") << S::wav << M::aiff << D::bit24 << C::aiff << 24;
        QTest::newRow("caf16") << S::wav << M::caf << D::bit16 << C::caf << 16;
        QTest::newRow("mp3") << S::wav << M::mp3 << D::bit24 << C::mp3 << 16;
        QTest::newRow("m4a") << S::m4a << M::keepOriginal << D::bit16 << C::m4a << 16;
    }
    void tableMatchesTheService()
    {
        QFETCH(SourceAudioFormat, format);
        QFETCH(OutputFormatMode, mode);
        QFETCH(OutputBitDepth, depth);
        QFETCH(RenderContainer, container);
        QFETCH(int, bitDepth);
        const OutputEncoding encoding = OutputEncoding::resolve(format, mode, depth, u"x"_s);
        QCOMPARE(encoding.fileExtension, extensionOf(container));
        const EngineRenderSpec renderSpec = encoding.renderSpec(44100, -3.456);
        QCOMPARE(renderSpec.container, container);
        if (!encoding.isLossy()) {
            QCOMPARE(renderSpec.bitDepth, bitDepth);
        }
    }

    void parity_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<RenderContainer>("container");
        QTest::addColumn<int>("bitDepth");
        QTest::addColumn<bool>("normalise");
        for (const QString& input : inputs) {
            for (const Output& output : outputs) {
                for (const bool normalise : {true, false}) {
                    const QString name =
                        input + u" → "_s + QLatin1String(output.name) + (normalise ? u" normalised"_s : u" at 48000"_s);
                    QTest::newRow(qPrintable(name)) << input << output.container << output.bitDepth << normalise;
                }
            }
        }
    }
    void parity()
    {
        QFETCH(QString, fileName);
        QFETCH(RenderContainer, container);
        QFETCH(int, bitDepth);
        QFETCH(bool, normalise);

        const QString sourcePath = source(fileName);
        const auto sourceProbe = m_sourceProbes.value(fileName);
        QVERIFY(sourceProbe);
        // ffprobe writes the rate as a JSON string; toInt on the value itself would give 0.
        const int sourceRate = sourceProbe->audio.value(u"sample_rate"_s).toString().toInt();
        // Normalising keeps the source's rate, converting forces 48000; both through the codec's fallbacks.
        const int rate = OutputRate::encodable(container, normalise ? sourceRate : 48000);
        RenderSpec renderSpec;
        renderSpec.container = container;
        renderSpec.bitDepth = bitDepth;
        renderSpec.sampleRate = rate;
        renderSpec.gainDB = normalise ? normalisingGain : 0;

        const QString extension = extensionOf(container);
        const QString programPath = m_out->filePath(u"program."_s + extension);
        const QString enginePath = m_out->filePath(u"engine."_s + extension);
        // The two renders, and then the read-backs of their files, run side by side.
        auto programRun = std::async(std::launch::async, [&] {
            // The lambda holds references to locals, which must stay unchanged until get(). If a
            // check returns early, the future's destructor waits for the program, so the
            // references outlive their use.
            return AudioFixtures::runFFmpeg(
                programArguments(sourcePath, normalise ? std::optional<double>(normalisingGain) : std::nullopt, rate,
                                 renderSpec, programPath));
        });
        const std::atomic<bool> cancelled = false;
        const RenderOutcome engine =
            AudioRenderer::render(sourcePath.toStdString(), enginePath.toStdString(), renderSpec, cancelled);
        // Starts only after the render has returned, so the file is no longer being written.
        auto engineReadBack = std::async(std::launch::async, [&] { return readBack(enginePath); });
        const auto program = programRun.get();
        QVERIFY2(program.exitCode == 0, qPrintable(program.stderrText));
        QVERIFY2(engine.isOk(), engine.isOk() ? "" : engine.error().text.c_str());
        const ReadBack programFile = readBack(programPath);
        const ReadBack engineFile = engineReadBack.get();
        const auto& expected = programFile.probe;
        const auto& actual = engineFile.probe;
        QVERIFY(expected && actual);
        QStringList differences;
        // Collects the mismatches instead of stopping at the first, so a failing row lists them
        // together.
        auto compare = [&](const QString& what, const QJsonValue& want, const QJsonValue& got) {
            // The type counts as well as the value, and a field absent from both files is equal.
            // That is why the rate and title are checked again below against known values.
            if (want != got) {
                differences << what + u": program "_s + describe(want) + u", engine "_s + describe(got);
            }
        };
        for (const QString& field : {u"codec_name"_s, u"sample_rate"_s, u"sample_fmt"_s, u"bits_per_sample"_s,
                                     u"bits_per_raw_sample"_s, u"channels"_s, u"channel_layout"_s, u"duration_ts"_s,
                                     u"duration"_s, u"time_base"_s, u"start_pts"_s, u"initial_padding"_s}) {
            compare(field, expected->audio.value(field), actual->audio.value(field));
        }
        compare(u"format_name"_s, expected->format.value(u"format_name"_s), actual->format.value(u"format_name"_s));
        compare(u"duration"_s, expected->format.value(u"duration"_s), actual->format.value(u"duration"_s));
        compare(u"format tags"_s, withoutDroppedTags(expected->format.value(u"tags"_s), container),
                withoutDroppedTags(actual->format.value(u"tags"_s), container));
        compare(u"stream tags"_s, expected->audio.value(u"tags"_s), actual->audio.value(u"tags"_s));
        // The program's AIFF has no cover; the in-process render's keeps it in the ID3 chunk.
        if (container != RenderContainer::aiff) {
            compare(u"cover stream"_s, expected->cover.value(u"codec_name"_s), actual->cover.value(u"codec_name"_s));
            compare(u"cover disposition"_s, expected->cover.value(u"disposition"_s),
                    actual->cover.value(u"disposition"_s));
            compare(u"cover tags"_s, expected->cover.value(u"tags"_s), actual->cover.value(u"tags"_s));
        }
        QVERIFY2(differences.isEmpty(), qPrintable(differences.join(u"\n"_s)));

        QCOMPARE(actual->audio.value(u"sample_rate"_s).toString().toInt(), rate);
        QCOMPARE(actual->format.value(u"tags"_s).toObject().value(u"title"_s).toString(), title);
        // Lossy codecs pad and resampling changes the count, so the exact length is asked only of
        // PCM to PCM at one rate: stereo48.wav, 1.5 s at 48000, keeps its 72000 frames.
        if (isPcm(container) && rate == sourceRate && isPcm(sourceContainer(fileName))) {
            QCOMPARE(actual->audio.value(u"duration_ts"_s), sourceProbe->audio.value(u"duration_ts"_s));
        }
        QCOMPARE(engine.value().sampleRate, rate);

        const QByteArray& programCover = programFile.cover;
        // With cover.mp3 as the source, the program's m4a has the picture and its wav and aiff
        // have none; the engine's aiff has it too.
        const bool programCarriesCover = !isPcm(container) && !sourceProbe->cover.isEmpty();
        QCOMPARE(programCover.isEmpty() ? QByteArray() : programCover, programCarriesCover ? m_cover : QByteArray());
        const bool carriesCover =
            (!isPcm(container) || container == RenderContainer::aiff) && !sourceProbe->cover.isEmpty();
        QCOMPARE(engineFile.cover, carriesCover ? m_cover : QByteArray());

        const auto& programLevel = programFile.level;
        const auto& engineLevel = engineFile.level;
        QVERIFY(programLevel && engineLevel);
        const QString levels = u"program %1 LUFS %2 dBTP, engine %3 LUFS %4 dBTP"_s.arg(programLevel->integratedLUFS)
                                   .arg(programLevel->truePeakDBTP)
                                   .arg(engineLevel->integratedLUFS)
                                   .arg(engineLevel->truePeakDBTP);
        const bool downmixed = actual->audio.value(u"channels"_s) != sourceProbe->audio.value(u"channels"_s);
        if (downmixed && !normalise) {
            // Without a filter the program hands the LAME encoder 16-bit samples, and the resampler
            // scales its downmix for integer output so that it cannot clip (about 7.7 dB quieter
            // here). The in-process render downmixes in float in both modes, as the program's
            // normalising render does.
            QEXPECT_FAIL("", "the program's conversion-only downmix is scaled for 16-bit output", Continue);
        }
        // An expected failure set above applies to this check, the next one to run, so nothing may
        // come between them. Should such a row match after all, QTest reports an unexpected pass.
        // The true peaks are printed, not compared.
        QVERIFY2(std::abs(programLevel->integratedLUFS - engineLevel->integratedLUFS) <= 0.05, qPrintable(levels));
        qInfo("%s", qPrintable(levels));
    }

private:
    QString source(const QString& name) const { return m_sources.filePath(name); }
    static RenderContainer sourceContainer(const QString& fileName)
    {
        const QString suffix = QFileInfo(fileName).suffix();
        if (suffix == u"mp3"_s) {
            return RenderContainer::mp3;
        }
        // wav stands here for aiff and caf too, so the result is good for isPcm but not for
        // telling those containers apart.
        return suffix == u"m4a"_s ? RenderContainer::m4a : RenderContainer::wav;
    }

    QTemporaryDir m_sources;
    std::unique_ptr<QTemporaryDir> m_out;
    QByteArray m_cover;
    // Keyed by the names in inputs; an unknown name yields an empty optional, the same as a failed
    // probe.
    QHash<QString, std::optional<Probe>> m_sourceProbes;
};

QTEST_GUILESS_MAIN(TestRenderParity)
#include "tst_renderparity.moc"
