// Every source format into every output format: codec, rate, depth and channels as ffprobe reads
// them, the loudness an independent ebur128 measures, the title kept, the cover kept where the
// container holds one, and no loudness-adjustment tag carried over.
#include "AudioFixtures.h"
#include "RenderTestSupport.h"

#include "render/AudioRenderer.h"
#include "render/OutputRate.h"

#include <QHash>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <future>
#include <vector>

using namespace Qt::StringLiterals;
using namespace RenderTestSupport;

// Registers the enum with QMetaType, which the test table needs to store it as a column type and
// QFETCH needs to read it back.
Q_DECLARE_METATYPE(RenderContainer)

namespace {

// Both tests give a file the gain targetLUFS minus its measured loudness, so a source at -26 LUFS
// is rendered with +6 dB and its output should measure about -20.
constexpr double targetLUFS = -20;
// Holds an en dash and Cyrillic letters, so a tag that loses its UTF-8 on the way through a
// container fails the comparison.
const QString title = u"Formats – Тест"_s;

struct Source {
    QString name;
    int channels;
    int rate;      // as decoded: Opus always at 48 kHz
    // Enters the expectation only when the output stores whole-number samples and the row asks for
    // keepBitDepth. The lossy sources have no depth of their own and are expected at 24.
    int keptDepth; // what "keep" gives
    bool lossless; // Matroska writes FLAC for it, else Opus
    bool cover;
};

// The name is at once the file name inside m_sources, the key into m_gains and part of the row
// name, so it must be unique. initTestCase checks channels, rate and cover against the generated
// files, apart from the cover of video.mp4; keptDepth and lossless show only in the expectations
// of formats().
const QList<Source> sources{
    {u"hires.flac"_s, 2, 96000, 24, true, true},     {u"opus44.opus"_s, 2, 48000, 24, false, false},
    {u"surround.flac"_s, 6, 48000, 16, true, false}, {u"video.mp4"_s, 2, 44100, 24, false, false},
    {u"cover.ogg"_s, 2, 44100, 24, false, true},     {u"cover.mp3"_s, 1, 48000, 24, false, true},
};

struct Output {
    const char* name;
    RenderContainer container;
    int bitDepth;
};

// The bitDepth of the mp3, m4a and opus rows is passed to the render but is expected to have no
// effect: formats() expects a reported depth of 0 there. For mka the 24 counts only with a
// lossless source.
constexpr Output outputs[] = {
    {"wav keep", RenderContainer::wav, RenderSpec::keepBitDepth},
    {"aiff16", RenderContainer::aiff, 16},
    {"caf24", RenderContainer::caf, 24},
    {"mp3", RenderContainer::mp3, 24},
    {"m4a", RenderContainer::m4a, 24},
    {"flac16", RenderContainer::flac, 16},
    {"flac keep", RenderContainer::flac, RenderSpec::keepBitDepth},
    {"opus", RenderContainer::opus, 24},
    {"mka", RenderContainer::mka, 24},
};

bool holdsCover(RenderContainer container)
{
    // A source cover that meets one of these two containers must be reported as dropped, not
    // silently lost.
    return container != RenderContainer::wav && container != RenderContainer::caf;
}

// A FLAC picture block as a Vorbis comment carries it, built here independently of the render.
QByteArray pictureComment(const QByteArray& png)
{
    QByteArray block;
    auto append32 = [&](quint32 value) {
        char bytes[4];
        // FLAC stores these numbers with the most significant byte first, whatever the host: 3
        // becomes 00 00 00 03.
        qToBigEndian(value, bytes);
        block.append(bytes, 4);
    };
    const QByteArray mime = "image/png";
    // Picture type 3 is the front cover. The order of the fields from here on is fixed by the
    // format, and each length must precede its data; around the PNG they take 4+4+9+4+16+4 = 41
    // bytes.
    append32(3);
    append32(mime.size());
    block += mime;
    // Length of the description, which is empty, so no text follows it.
    append32(0);
    // Width, height, colour depth and palette size, left at zero; the picture data carries its
    // own.
    for (int i = 0; i < 4; ++i) {
        append32(0);
    }
    append32(png.size());
    block += png;
    return block.toBase64();
}

// Every tag key of the file and of its first audio stream, with its value.
QHash<QString, QString> tagsOf(const Probe& probe)
{
    QHash<QString, QString> tags;
    // Containers differ in where their tags show up: ffprobe lists those of Ogg files under the
    // stream, those of many others under the format. The stream comes second, so its value wins
    // when both have the key.
    for (const QJsonObject& owner : {probe.format, probe.audio}) {
        const QJsonObject object = owner.value(u"tags"_s).toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // Lower-casing makes REPLAYGAIN_TRACK_GAIN and replaygain_track_gain one key, which
            // the lookups of "title" and the prefix checks in formats() rely on.
            tags.insert(it.key().toLower(), it.value().toString());
        }
    }
    return tags;
}

struct ReadBack {
    std::optional<Probe> probe;
    QByteArray cover;
    std::optional<AudioFixtures::Measurement> level;
};

} // namespace

// initTestCase builds the sources and their gains once for the whole run; init gives each row an
// empty output directory. formats() crosses 6 sources with 9 outputs, 54 rows, while moreSources()
// makes its own input per row. If initTestCase fails, Qt Test runs none of the rows, so they can
// count on m_sources, m_cover and m_gains being filled.
class TestRenderFormats : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_sources.isValid());
        using AudioFixtures::makeFromLavfi;
        // The picture has to be finished and read before the jobs below start: some take the file
        // as an input, and cover.ogg embeds m_cover in a tag.
        const QString png = source(u"cover.png"_s);
        QVERIFY(makeFromLavfi(png, u"color=c=green:s=24x24"_s, {u"-frames:v"_s, u"1"_s}));
        QFile pngFile(png);
        QVERIFY(pngFile.open(QIODevice::ReadOnly));
        m_cover = pngFile.readAll();

        // Input 0 is the generated audio, input 1 the PNG. Copying the stream instead of encoding
        // it keeps the bytes equal to m_cover, and attached_pic marks it as a cover rather than as
        // video.
        const QStringList withCover{u"-i"_s,          png,       u"-map"_s,
                                    u"0:a"_s,         u"-map"_s, u"1:v"_s,
                                    u"-c:v"_s,        u"copy"_s, u"-disposition:v:0"_s,
                                    u"attached_pic"_s};
        auto tags = [](const QStringList& extra) {
            QStringList arguments{u"-metadata"_s, u"title="_s + title};
            for (const QString& tag : extra) {
                arguments << u"-metadata"_s << tag;
            }
            return arguments;
        };
        const QString stereo44 = u"aevalsrc=0.08*sin(2*PI*440*t)|0.06*sin(2*PI*660*t):s=44100:d=1.5"_s;
        std::vector<std::future<bool>> made;
        auto make = [&](const QString& name, const QString& lavfi, const QStringList& extra) {
            // The job outlives this call, so it copies name, lavfi and extra; references would
            // point at temporaries already gone. If a check below returns early, the destructors
            // of the futures still wait for the jobs, while m_sources exists.
            made.push_back(
                std::async(std::launch::async, [=, this] { return makeFromLavfi(source(name), lavfi, extra); }));
        };
        // The s32 sample format lets the FLAC encoder store more than 16 bits; the table expects
        // 24 to be kept.
        make(u"hires.flac"_s, u"aevalsrc=0.08*sin(2*PI*440*t)|0.06*sin(2*PI*3000*t):s=96000:d=1.5"_s,
             withCover + tags({u"REPLAYGAIN_TRACK_GAIN=-6.20 dB"_s, u"R128_TRACK_GAIN=-1024"_s}) +
                 QStringList{u"-c:a"_s, u"flac"_s, u"-sample_fmt"_s, u"s32"_s});
        // The tone is generated at 44100 Hz, but Opus decodes at 48000, which is what the table
        // lists.
        make(u"opus44.opus"_s, stereo44,
             tags({u"R128_TRACK_GAIN=-512"_s, u"replaygain_album_gain=-3 dB"_s}) +
                 QStringList{u"-c:a"_s, u"libopus"_s, u"-b:a"_s, u"160k"_s});
        // In 5.1 order the fourth channel, here the 60 Hz tone, is the LFE, which loudness
        // measurement leaves out.
        make(u"surround.flac"_s,
             u"aevalsrc=0.06*sin(2*PI*300*t)|0.06*sin(2*PI*400*t)|0.06*sin(2*PI*500*t)|"
             "0.03*sin(2*PI*60*t)|0.04*sin(2*PI*700*t)|0.04*sin(2*PI*800*t):c=5.1:s=48000:d=1.5"_s,
             tags({u"REPLAYGAIN_ALBUM_GAIN=-2 dB"_s}) + QStringList{u"-c:a"_s, u"flac"_s, u"-sample_fmt"_s, u"s16"_s});
        // The second lavfi input supplies a real video stream. Without use_metadata_tags the MP4
        // muxer would not write a free key such as iTunNORM, and the check that it is dropped
        // would prove nothing.
        make(u"video.mp4"_s, stereo44,
             QStringList{u"-f"_s, u"lavfi"_s, u"-i"_s, u"testsrc=s=64x48:r=10:d=1.5"_s, u"-map"_s, u"0:a"_s, u"-map"_s,
                         u"1:v"_s, u"-c:v"_s, u"mpeg4"_s, u"-c:a"_s, u"aac"_s, u"-movflags"_s, u"use_metadata_tags"_s} +
                 tags({u"iTunNORM= 00000301 00000301"_s}));
        // Ogg has no attached picture stream to map, so the cover travels as a base64 comment.
        make(u"cover.ogg"_s, stereo44,
             tags({u"METADATA_BLOCK_PICTURE="_s + QString::fromLatin1(pictureComment(m_cover)),
                   u"REPLAYGAIN_TRACK_PEAK=0.1"_s}) +
                 QStringList{u"-c:a"_s, u"libvorbis"_s});
        make(u"cover.mp3"_s, u"aevalsrc=0.1*sin(2*PI*1000*t):s=48000:d=1.5"_s,
             withCover + tags({u"REPLAYGAIN_TRACK_GAIN=-4 dB"_s, u"iTunNORM= 00000301 00000301"_s}) +
                 QStringList{u"-c:a"_s, u"libmp3lame"_s});
        // All files must be complete before the loop below measures and probes them.
        for (auto& done : made) {
            QVERIFY(done.get());
        }
        for (const Source& fixture : sources) {
            const auto level = AudioFixtures::measure(source(fixture.name));
            QVERIFY2(level, qPrintable(fixture.name));
            m_gains.insert(fixture.name, targetLUFS - level->integratedLUFS);
            const auto probed = probe(source(fixture.name));
            QVERIFY(probed);
            QCOMPARE(probed->audio.value(u"channels"_s).toInt(), fixture.channels);
            // ffprobe writes sample_rate as a JSON string but channels as a number, hence the two
            // ways of reading them.
            QCOMPARE(probed->audio.value(u"sample_rate"_s).toString().toInt(), fixture.rate);
            // The fixtures carry what the table checks is dropped or kept.
            const auto sourceTags = tagsOf(*probed);
            QVERIFY2(sourceTags.value(u"title"_s) == title, qPrintable(fixture.name));
            if (fixture.name != u"video.mp4"_s) {
                QCOMPARE(coverBytes(source(fixture.name)), fixture.cover ? m_cover : QByteArray());
            }
        }
    }

    void init()
    {
        // Replacing the pointer deletes the previous directory with its contents, so an output
        // left by an earlier row cannot pass for this one's.
        m_out = std::make_unique<QTemporaryDir>();
        QVERIFY(m_out->isValid());
    }

    void formats_data()
    {
        QTest::addColumn<int>("sourceIndex");
        QTest::addColumn<RenderContainer>("container");
        QTest::addColumn<int>("bitDepth");
        for (qsizetype s = 0; s < sources.size(); ++s) {
            for (const Output& output : outputs) {
                // The row carries an index because Source is not a registered metatype. A name
                // reads like "hires.flac → wav keep".
                QTest::newRow(qPrintable(sources[s].name + u" → "_s + QLatin1String(output.name)))
                    << int(s) << output.container << output.bitDepth;
            }
        }
    }
    void formats()
    {
        QFETCH(int, sourceIndex);
        QFETCH(RenderContainer, container);
        QFETCH(int, bitDepth);
        const Source& from = sources[sourceIndex];
        RenderSpec renderSpec;
        renderSpec.container = container;
        renderSpec.bitDepth = bitDepth;
        // Zero names no rate of its own; the rate expected below follows from the source and the
        // container.
        renderSpec.sampleRate = 0;
        renderSpec.gainDB = m_gains.value(from.name);
        const QString output = m_out->filePath(u"out."_s + extensionOf(container));
        const std::atomic<bool> cancelled = false;
        const RenderOutcome outcome =
            AudioRenderer::render(source(from.name).toStdString(), output.toStdString(), renderSpec, cancelled);
        // The message may be evaluated even when the check passes, so error() is read only when
        // there is an error.
        QVERIFY2(outcome.isOk(), outcome.isOk() ? "" : outcome.error().text.c_str());
        // The finished file is only read from here on, so cover, loudness and probe can run side
        // by side. Both futures are collected before the next check can return.
        auto coverRead = std::async(std::launch::async, [&] { return coverBytes(output); });
        auto levelRead = std::async(std::launch::async, [&] { return AudioFixtures::measure(output); });
        const auto probed = probe(output);
        const QByteArray cover = coverRead.get();
        const auto level = levelRead.get();
        QVERIFY(probed && level);
        const QJsonObject& audio = probed->audio;

        const bool integer = container == RenderContainer::wav || container == RenderContainer::aiff ||
                             container == RenderContainer::caf || container == RenderContainer::flac ||
                             (container == RenderContainer::mka && from.lossless);
        // "wav keep" gives 24 for hires.flac and 16 for surround.flac; flac16 gives 16 for both;
        // mp3 gives 0, as a lossy codec has no sample depth.
        const int depth = !integer ? 0 : bitDepth == RenderSpec::keepBitDepth ? from.keptDepth : bitDepth;
        const QString width = QString::number(depth);
        // WAV stores little-endian samples, AIFF and CAF big-endian, so a depth of 24 gives
        // pcm_s24le and pcm_s24be. With a lossy container the width is 0 and the PCM names are
        // meaningless, but then they are not looked up.
        const QHash<RenderContainer, QString> codecs{
            {RenderContainer::wav, u"pcm_s"_s + width + u"le"_s},
            {RenderContainer::aiff, u"pcm_s"_s + width + u"be"_s},
            {RenderContainer::caf, u"pcm_s"_s + width + u"be"_s},
            {RenderContainer::mp3, u"mp3"_s},
            {RenderContainer::m4a, u"aac"_s},
            {RenderContainer::flac, u"flac"_s},
            {RenderContainer::opus, u"opus"_s},
            {RenderContainer::mka, from.lossless ? u"flac"_s : u"opus"_s},
        };
        QCOMPARE(audio.value(u"codec_name"_s).toString(), codecs.value(container));
        const bool opus = codecs.value(container) == u"opus"_s;
        const int rate = opus ? 48000 : OutputRate::encodable(container, from.rate);
        QCOMPARE(audio.value(u"sample_rate"_s).toString().toInt(), rate);
        QCOMPARE(outcome.value().sampleRate, rate);
        QCOMPARE(outcome.value().bitDepth, depth);
        // The codec name is the same at 16 and 24 bits, unlike the PCM names, so the depth of FLAC
        // needs its own check.
        if (codecs.value(container) == u"flac"_s) {
            QCOMPARE(audio.value(u"bits_per_raw_sample"_s).toString().toInt(), depth);
        }
        // MP3 holds at most two channels: surround.flac goes from 6 to 2 and must be reported as
        // downmixed, while the mono cover.mp3 stays at 1.
        const int channels = container == RenderContainer::mp3 ? std::min(from.channels, 2) : from.channels;
        QCOMPARE(audio.value(u"channels"_s).toInt(), channels);
        QCOMPARE(outcome.value().downmixed, channels < from.channels);

        // A downmix changes the loudness by the mix; the normalising render measures its output after it.
        if (channels == from.channels) {
            // Lossy coding shifts the level a little more: -20.4 LUFS passes for AAC but fails for
            // FLAC.
            const double tolerance = integer ? 0.3 : 0.5;
            QVERIFY2(std::abs(level->integratedLUFS - targetLUFS) <= tolerance,
                     qPrintable(u"%1 LUFS"_s.arg(level->integratedLUFS)));
        }
        // Only a limited render meters what it encodes.
        QVERIFY(!outcome.value().renderedLUFS && !outcome.value().renderedTruePeakDBTP);

        const auto tags = tagsOf(*probed);
        QCOMPARE(tags.value(u"title"_s), title);
        for (auto it = tags.begin(); it != tags.end(); ++it) {
            const QString& key = it.key();
            // The keys are already lower case. The replaygain_ prefix covers peaks as well as
            // gains, while an r128_ key counts only when it ends in _gain.
            const bool adjusts = key.startsWith(u"replaygain_"_s) || key == u"itunnorm"_s ||
                                 (key.startsWith(u"r128_"_s) && key.endsWith(u"_gain"_s));
            QVERIFY2(!adjusts, qPrintable(key));
        }

        // The video of an MP4 is not rendered, nor taken for a cover.
        const bool kept = from.cover && holdsCover(container);
        QCOMPARE(cover, kept ? m_cover : QByteArray());
        QCOMPARE(outcome.value().coverCopied, kept);
        QCOMPARE(outcome.value().coverDropped, from.cover && !holdsCover(container));
    }

    // The other inputs decode too: the first audio stream of a video container, the video left out.
    void moreSources_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QStringList>("encoding");
        QTest::addColumn<RenderContainer>("container");
        QTest::addColumn<QString>("codec");
        // Appended after the generated audio, this adds a test picture as input 1 and maps audio
        // first, then video.
        const QStringList video{u"-f"_s,   u"lavfi"_s, u"-i"_s,   u"testsrc=s=64x48:r=10:d=1.5"_s,
                                u"-map"_s, u"0:a"_s,   u"-map"_s, u"1:v"_s};
        using C = RenderContainer;
        QTest::newRow("wavpack") << u"in.wv"_s << QStringList{u"-c:a"_s, u"wavpack"_s} << C::flac << u"flac"_s;
        QTest::newRow("adts aac") << u"in.aac"_s << QStringList{u"-c:a"_s, u"aac"_s} << C::m4a << u"aac"_s;
        QTest::newRow("wma") << u"in.wma"_s << QStringList{u"-c:a"_s, u"wmav2"_s} << C::m4a << u"aac"_s;
        QTest::newRow("mkv, flac and video")
            << u"in.mkv"_s << video + QStringList{u"-c:v"_s, u"mpeg4"_s, u"-c:a"_s, u"flac"_s} << C::mka << u"flac"_s;
        QTest::newRow("webm, opus and video")
            << u"in.webm"_s << video + QStringList{u"-c:v"_s, u"libvpx"_s, u"-c:a"_s, u"libopus"_s} << C::mka
            << u"opus"_s;
        QTest::newRow("mov, aac and video")
            << u"in.mov"_s << video + QStringList{u"-c:v"_s, u"mpeg4"_s, u"-c:a"_s, u"aac"_s} << C::m4a << u"aac"_s;
    }
    void moreSources()
    {
        QFETCH(QString, fileName);
        QFETCH(QStringList, encoding);
        QFETCH(RenderContainer, container);
        QFETCH(QString, codec);
        // The input shares the output directory; the stems "in" and "out" keep the two apart even
        // when the extensions match.
        const QString input = m_out->filePath(fileName);
        QVERIFY(AudioFixtures::makeFromLavfi(
            input, u"aevalsrc=0.08*sin(2*PI*440*t)|0.06*sin(2*PI*660*t):s=48000:d=1.5"_s, encoding));
        const auto before = AudioFixtures::measure(input);
        QVERIFY(before);
        RenderSpec renderSpec;
        renderSpec.container = container;
        renderSpec.bitDepth = RenderSpec::keepBitDepth;
        renderSpec.sampleRate = 0;
        renderSpec.gainDB = targetLUFS - before->integratedLUFS;
        const QString output = m_out->filePath(u"out."_s + extensionOf(container));
        const std::atomic<bool> cancelled = false;
        const RenderOutcome outcome =
            AudioRenderer::render(input.toStdString(), output.toStdString(), renderSpec, cancelled);
        QVERIFY2(outcome.isOk(), outcome.isOk() ? "" : outcome.error().text.c_str());
        const auto probed = probe(output);
        const auto level = AudioFixtures::measure(output);
        QVERIFY(probed && level);
        QCOMPARE(probed->audio.value(u"codec_name"_s).toString(), codec);
        QCOMPARE(probed->audio.value(u"channels"_s).toInt(), 2);
        // The picture stream of the mkv, webm and mov inputs must not turn up as a cover.
        QVERIFY(probed->cover.isEmpty());
        // One tolerance for all rows, the wider one that formats() allows lossy outputs.
        QVERIFY2(std::abs(level->integratedLUFS - targetLUFS) <= 0.5,
                 qPrintable(QString::number(level->integratedLUFS)));
    }

private:
    QString source(const QString& name) const { return m_sources.filePath(name); }

    QTemporaryDir m_sources;
    // Made anew by init() for each row, whereas m_sources lives as long as the test object.
    std::unique_ptr<QTemporaryDir> m_out;
    QByteArray m_cover;
    // Gain in dB by source file name, filled in initTestCase. A missing name would read as 0 dB
    // and show up as a loudness mismatch.
    QHash<QString, double> m_gains;
};

// No GUI application is needed, as covers are compared as raw bytes and not decoded here.
QTEST_GUILESS_MAIN(TestRenderFormats)
#include "tst_renderformats.moc"
