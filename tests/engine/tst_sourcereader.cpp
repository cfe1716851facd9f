// The engine's one decoder as rendering and measuring read through it: where a source stops, what a
// refused packet costs, and the failures both must report alike (a system read error, the decoder
// out of memory, nothing decodable).
#include "AudioFixtures.h"
#include "MeasureFile.h"

#include "libav/InterleavedReader.h"
#include "libav/SourceOpening.h"
#include "libav/SourceReader.h"
#include "render/RenderError.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/md5.h>
#include <libavutil/mem.h>
}

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(RenderErrorKind)
Q_DECLARE_METATYPE(std::optional<SourceFailure::Step>)

namespace {

using Step = SourceFailure::Step;

// A file served from memory that stops after `endAt` bytes with `endCode`: the end of the data, or
// the system's error for a disk that fails midway.
struct StoppingInput {
    QByteArray bytes;
    qsizetype endAt = 0;
    int endCode = AVERROR_EOF;
    qsizetype offset = 0;

    static int read(void* opaque, uint8_t* buffer, int size)
    {
        auto* input = static_cast<StoppingInput*>(opaque);
        const qsizetype left = std::min(input->bytes.size(), input->endAt) - input->offset;
        if (left <= 0) {
            return input->endCode;
        }
        const int count = int(std::min<qsizetype>(left, size));
        std::memcpy(buffer, input->bytes.constData() + input->offset, size_t(count));
        input->offset += count;
        return count;
    }
};

struct AvioFreer {
    void operator()(AVIOContext* context) const
    {
        av_freep(&context->buffer);
        avio_context_free(&context);
    }
};

// What one reader, for rendering or for measuring, ends with.
struct Outcome {
    std::optional<SourceFailure> failure;
    std::int64_t frames = 0;
    std::int64_t skippedPackets = 0;
    std::vector<TimeStretch> undecodable;
};

Outcome renderRead(SourceReader& reader)
{
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    Outcome outcome;
    for (;;) {
        const SourceReader::Read read = reader.read(frame.get());
        if (read == SourceReader::Read::failed) {
            outcome.failure = reader.failure();
            break;
        }
        if (read == SourceReader::Read::end) {
            break;
        }
        outcome.frames += frame->nb_samples;
        av_frame_unref(frame.get());
    }
    outcome.skippedPackets = reader.skippedPackets();
    outcome.undecodable = reader.undecodable();
    return outcome;
}

Outcome measureRead(InterleavedReader& reader)
{
    Outcome outcome;
    InterleavedReader::Sink sink;
    sink.frames = [&](const float*, std::size_t frames) { outcome.frames += std::int64_t(frames); };
    outcome.failure = reader.read(sink);
    outcome.skippedPackets = reader.source().skippedPackets();
    outcome.undecodable = reader.source().undecodable();
    return outcome;
}

// Every decoded sample in the decoder's own format, digested, and the largest frame.
struct Decoded {
    QByteArray digest;
    std::int64_t frames = 0;
    int largestFrame = 0;
};

Decoded decodeAll(SourceReader& reader)
{
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    std::unique_ptr<AVMD5, MemoryFreer> md5(av_md5_alloc());
    av_md5_init(md5.get());
    Decoded decoded;
    while (reader.read(frame.get()) == SourceReader::Read::frame) {
        const auto format = AVSampleFormat(frame->format);
        const int channels = frame->ch_layout.nb_channels;
        const int planes = av_sample_fmt_is_planar(format) ? channels : 1;
        const int bytes = av_get_bytes_per_sample(format) * frame->nb_samples * (planes == 1 ? channels : 1);
        for (int plane = 0; plane < planes; ++plane) {
            av_md5_update(md5.get(), frame->extended_data[plane], std::size_t(bytes));
        }
        decoded.frames += frame->nb_samples;
        decoded.largestFrame = std::max(decoded.largestFrame, frame->nb_samples);
        av_frame_unref(frame.get());
    }
    QByteArray sum(16, '\0');
    av_md5_final(md5.get(), reinterpret_cast<std::uint8_t*>(sum.data()));
    decoded.digest = sum;
    return decoded;
}

// Decoding through libav, but with `code` in place of the answer to one call: send's for packet
// number `at` (from 1; 0 for every packet), or receive's for frame number `at`.
StreamDecoder::Calls failing(bool onSend, int at, int code)
{
    auto count = std::make_shared<int>(0);
    StreamDecoder::Calls calls;
    if (onSend) {
        calls.send = [=](AVCodecContext* context, const AVPacket* packet) {
            if (packet && (at == 0 || ++*count == at)) {
                return code;
            }
            return avcodec_send_packet(context, packet);
        };
    } else {
        calls.receive = [=](AVCodecContext* context, AVFrame* frame) {
            const int result = avcodec_receive_frame(context, frame);
            if (result >= 0 && ++*count == at) {
                av_frame_unref(frame);
                return code;
            }
            return result;
        };
    }
    return calls;
}

} // namespace

class TestSourceReader : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The damaged rows' packets are the point; libav's account of each is not.
        av_log_set_level(AV_LOG_QUIET);
        QVERIFY(m_dir.isValid());
        m_wav = m_dir.filePath(u"tone.wav"_s);
        // 1 s at 48 kHz: a few dozen packets.
        QVERIFY(AudioFixtures::makeTone(m_wav, 1, -12, 48000, {u"-ac"_s, u"2"_s}));
    }

    // A demuxer that meets the end of the data ends the stream there (a cut file is what it holds);
    // a system error while reading fails both readers: what was read is not the file.
    void readStopsMidFile_data()
    {
        QTest::addColumn<int>("endCode");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("measureKind");
        QTest::addColumn<RenderErrorKind>("renderKind");
        QTest::newRow("data ends") << AVERROR_EOF << false << QString() << RenderErrorKind::other;
        QTest::newRow("disk error") << AVERROR(EIO) << true << u"readFailed"_s << RenderErrorKind::damagedSource;
        QTest::newRow("out of memory") << AVERROR(ENOMEM) << true << u"outOfMemory"_s << RenderErrorKind::outOfMemory;
    }
    void readStopsMidFile()
    {
        QFETCH(int, endCode);
        QFETCH(bool, fails);
        QFETCH(QString, measureKind);
        QFETCH(RenderErrorKind, renderKind);
        QFile file(m_wav);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        for (const bool measuring : {false, true}) {
            StoppingInput input{bytes, bytes.size() / 2, endCode};
            constexpr int bufferSize = 4096;
            std::unique_ptr<AVIOContext, AvioFreer> io(
                avio_alloc_context(static_cast<unsigned char*>(av_malloc(bufferSize)), bufferSize, 0, &input,
                                   &StoppingInput::read, nullptr, nullptr));
            QVERIFY(io);
            AVFormatContext* context = avformat_alloc_context();
            context->pb = io.get();
            QCOMPARE(avformat_open_input(&context, nullptr, av_find_input_format("wav"), nullptr), 0);
            InputFormatHandle opened(context);
            QVERIFY(avformat_find_stream_info(context, nullptr) >= 0);

            Outcome outcome;
            if (measuring) {
                InterleavedReader reader;
                QVERIFY(!reader.open(std::move(opened)));
                outcome = measureRead(reader);
            } else {
                SourceReader reader;
                QVERIFY(!reader.open(std::move(opened)));
                outcome = renderRead(reader);
            }
            QCOMPARE(outcome.failure.has_value(), fails);
            if (!fails) {
                // About half the second, as far as the data went.
                QVERIFY2(outcome.frames > 20000 && outcome.frames < 28000, qPrintable(QString::number(outcome.frames)));
                continue;
            }
            QCOMPARE(outcome.failure->step, Step::reading);
            QCOMPARE(outcome.failure->code, endCode);
            QCOMPARE(MeasureFile::errorOf(*outcome.failure).kind, measureKind);
            QCOMPARE(RenderError::ofSource(*outcome.failure, m_wav.toStdString()).kind, renderKind);
        }
    }

    // What the decoder refuses or cannot do, as measuring and rendering each meet it.
    void decoderAnswers_data()
    {
        QTest::addColumn<bool>("onSend");
        QTest::addColumn<int>("at");
        QTest::addColumn<int>("code");
        QTest::addColumn<std::optional<Step>>("step");
        QTest::addColumn<QString>("measureKind");
        QTest::addColumn<RenderErrorKind>("renderKind");
        QTest::addColumn<qint64>("skipped");
        // One damaged packet is skipped and placed; the stream goes on.
        QTest::newRow("one packet refused") << true << 3 << int(AVERROR_INVALIDDATA) << std::optional<Step>()
                                            << QString() << RenderErrorKind::other << qint64(1);
        QTest::newRow("one frame refused") << false << 3 << int(AVERROR_INVALIDDATA) << std::optional<Step>()
                                           << QString() << RenderErrorKind::other << qint64(1);
        QTest::newRow("memory, sending") << true << 3 << AVERROR(ENOMEM) << std::optional(Step::outOfMemory)
                                         << u"outOfMemory"_s << RenderErrorKind::outOfMemory << qint64(0);
        QTest::newRow("memory, receiving") << false << 3 << AVERROR(ENOMEM) << std::optional(Step::outOfMemory)
                                           << u"outOfMemory"_s << RenderErrorKind::outOfMemory << qint64(0);
        QTest::newRow("nothing decodable") << true << 0 << int(AVERROR_INVALIDDATA) << std::optional(Step::undecodable)
                                           << u"decodeFailed"_s << RenderErrorKind::damagedSource << qint64(-1);
    }
    void decoderAnswers()
    {
        QFETCH(bool, onSend);
        QFETCH(int, at);
        QFETCH(int, code);
        QFETCH(std::optional<Step>, step);
        QFETCH(QString, measureKind);
        QFETCH(RenderErrorKind, renderKind);
        QFETCH(qint64, skipped);
        const std::string path = m_wav.toStdString();
        std::optional<Outcome> rendered;
        for (const bool measuring : {false, true}) {
            Outcome outcome;
            if (measuring) {
                InterleavedReader reader{SourceReader(failing(onSend, at, code))};
                QVERIFY(!reader.open(path));
                outcome = measureRead(reader);
            } else {
                SourceReader reader(failing(onSend, at, code));
                QVERIFY(!reader.open(path));
                outcome = renderRead(reader);
            }
            QCOMPARE(outcome.failure.has_value(), step.has_value());
            if (step) {
                QCOMPARE(outcome.failure->step, *step);
                QCOMPARE(MeasureFile::errorOf(*outcome.failure).kind, measureKind);
                QCOMPARE(RenderError::ofSource(*outcome.failure, path).kind, renderKind);
            }
            if (skipped >= 0) {
                QCOMPARE(outcome.skippedPackets, skipped);
                QCOMPARE(outcome.undecodable.size(), std::size_t(skipped));
            }
            if (!step) {
                // Both readers lose the same stretch, and only it.
                QVERIFY(outcome.frames > 40000 && outcome.frames < 48000);
                QVERIFY(outcome.undecodable.front().start > 0);
                QVERIFY(outcome.undecodable.front().end > outcome.undecodable.front().start);
                if (rendered) {
                    QCOMPARE(outcome.frames, rendered->frames);
                    QCOMPARE(outcome.undecodable, rendered->undecodable);
                }
            }
            rendered = outcome;
        }
    }

    // A file of several audio streams is read at the one asked for, counted among its audio streams only.
    void choosesAudioTrack_data()
    {
        QTest::addColumn<int>("track");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QString>("renderText");
        QTest::newRow("first") << 0 << 1 << QString();
        QTest::newRow("second") << 1 << 2 << QString();
        QTest::newRow("past the last") << 2 << 0 << u": no audio track 3"_s;
    }
    void choosesAudioTrack()
    {
        QFETCH(int, track);
        QFETCH(int, channels);
        QFETCH(QString, renderText);
        const QString path = m_dir.filePath(u"tracks.mkv"_s);
        if (!QFile::exists(path)) {
            // A picture stream first, so that the count is of audio streams alone.
            const auto made = AudioFixtures::runFFmpeg({u"-v"_s,   u"error"_s,
                                                        u"-f"_s,   u"lavfi"_s,
                                                        u"-i"_s,   u"color=c=black:s=16x16:d=1"_s,
                                                        u"-f"_s,   u"lavfi"_s,
                                                        u"-i"_s,   u"sine=f=440:d=1"_s,
                                                        u"-f"_s,   u"lavfi"_s,
                                                        u"-i"_s,   u"sine=f=660:d=1,aformat=channel_layouts=stereo"_s,
                                                        u"-map"_s, u"0"_s,
                                                        u"-map"_s, u"1"_s,
                                                        u"-map"_s, u"2"_s,
                                                        u"-c:v"_s, u"ffv1"_s,
                                                        u"-c:a"_s, u"flac"_s,
                                                        path});
            QCOMPARE(made.exitCode, 0);
        }
        SourceReader reader;
        const auto failure = reader.open(path.toStdString(), nullptr, track);
        if (!renderText.isEmpty()) {
            QVERIFY(failure);
            QCOMPARE(failure->step, Step::noAudioStream);
            QVERIFY(QString::fromStdString(RenderError::ofSource(*failure, "x").text).endsWith(renderText));
            return;
        }
        QVERIFY(!failure);
        QCOMPARE(reader.decoder()->ch_layout.nb_channels, channels);
        QCOMPARE(renderRead(reader).frames, 44100);
    }

    // A PCM WAV whose header states its length is read without the stream info: the reader knows what it knew with
    // it and decodes the same samples, in frames of thousands. A 16-bit one (DTS may hide in it), one cut short (its
    // length is only guessed) and one with cue points (where each ends) keep the stream info.
    void wavHeaderAloneReadsAsWithStreamInfo_data()
    {
        QTest::addColumn<QStringList>("encoding");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<bool>("cues");
        QTest::addColumn<bool>("headerAlone");
        using L = QStringList;
        const L stereo24{u"-ac"_s, u"2"_s, u"-c:a"_s, u"pcm_s24le"_s};
        QTest::newRow("24-bit stereo") << stereo24 << false << false << true;
        QTest::newRow("float") << L{u"-ac"_s, u"2"_s, u"-c:a"_s, u"pcm_f32le"_s} << false << false << true;
        QTest::newRow("8-bit mono") << L{u"-c:a"_s, u"pcm_u8"_s} << false << false << true;
        QTest::newRow("5.1, 32-bit") << L{u"-ac"_s, u"6"_s, u"-c:a"_s, u"pcm_s32le"_s} << false << false << true;
        QTest::newRow("RF64, tagged") << L{u"-c:a"_s,   u"pcm_s24le"_s, u"-rf64"_s,
                                           u"always"_s, u"-metadata"_s, u"title=Тест"_s}
                                      << false << false << true;
        QTest::newRow("16-bit") << L{u"-ac"_s, u"2"_s, u"-c:a"_s, u"pcm_s16le"_s} << false << false << false;
        QTest::newRow("cut short") << stereo24 << true << false << false;
        QTest::newRow("cue points") << stereo24 << false << true << false;
    }
    void wavHeaderAloneReadsAsWithStreamInfo()
    {
        QFETCH(QStringList, encoding);
        QFETCH(bool, cut);
        QFETCH(bool, cues);
        QFETCH(bool, headerAlone);
        const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + u".wav"_s);
        QVERIFY(AudioFixtures::makeFromLavfi(path, u"anoisesrc=color=pink:d=1.5:r=44100:a=0.3"_s, encoding));
        if (cut) {
            QFile file(path);
            QVERIFY(file.resize(file.size() * 2 / 3));
        }
        if (cues) {
            // A cue chunk after the data, two points: at the start and half a second in.
            QByteArray chunk("cue ");
            auto le32 = [&chunk](std::uint32_t value) {
                for (int shift = 0; shift < 32; shift += 8) {
                    chunk.append(char((value >> shift) & 0xff));
                }
            };
            le32(4 + 2 * 24);
            le32(2);
            for (const std::uint32_t at : {0u, 22050u}) {
                le32(at + 1);
                le32(at);
                chunk.append("data");
                le32(0);
                le32(0);
                le32(at);
            }
            QFile file(path);
            QVERIFY(file.open(QIODevice::Append));
            QCOMPARE(file.write(chunk), chunk.size());
        }
        const std::string name = path.toStdString();
        InputFormatHandle header;
        QVERIFY(!SourceOpening::open(name, nullptr, header, nullptr, false));
        QCOMPARE(SourceOpening::headerSuffices(*header), headerAlone);

        SourceReader reader;
        QVERIFY(!reader.open(name));
        InputFormatHandle informed;
        QVERIFY(!SourceReader::openContainer(name, nullptr, informed));
        SourceReader informedReader;
        QVERIFY(!informedReader.open(std::move(informed)));
        const AVCodecContext& decoder = *reader.decoder();
        const AVCodecContext& informedDecoder = *informedReader.decoder();
        QCOMPARE(decoder.sample_fmt, informedDecoder.sample_fmt);
        QCOMPARE(decoder.sample_rate, informedDecoder.sample_rate);
        QCOMPARE(av_channel_layout_compare(&decoder.ch_layout, &informedDecoder.ch_layout), 0);
        QCOMPARE(reader.precisionBits(), informedReader.precisionBits());
        QCOMPARE(reader.isLossless(), informedReader.isLossless());
        QCOMPARE(reader.estimatedSampleFrames(), informedReader.estimatedSampleFrames());
        const AVDictionaryEntry* title = av_dict_get(reader.format()->metadata, "title", nullptr, 0);
        const AVDictionaryEntry* informedTitle = av_dict_get(informedReader.format()->metadata, "title", nullptr, 0);
        QCOMPARE(title ? QString::fromUtf8(title->value) : QString(),
                 informedTitle ? QString::fromUtf8(informedTitle->value) : QString());
        QCOMPARE(reader.format()->nb_chapters, cues ? 2u : 0u);
        QCOMPARE(informedReader.format()->nb_chapters, reader.format()->nb_chapters);
        for (unsigned i = 0; i < reader.format()->nb_chapters; ++i) {
            QCOMPARE(reader.format()->chapters[i]->end, informedReader.format()->chapters[i]->end);
        }

        const Decoded decoded = decodeAll(reader);
        const Decoded informedDecoded = decodeAll(informedReader);
        QCOMPARE(decoded.frames, informedDecoded.frames);
        QCOMPARE(decoded.digest, informedDecoded.digest);
        if (!cut) {
            QCOMPARE(decoded.frames, 66150);
            QCOMPARE(reader.expectedSampleFrames(), decoded.frames);
            // Past the stream info's own few dozen packets of 4 KiB.
            QVERIFY2(decoded.largestFrame * reader.audioStream()->codecpar->block_align > 4096,
                     qPrintable(QString::number(decoded.largestFrame)));
        }
    }

private:
    QTemporaryDir m_dir;
    QString m_wav;
};

QTEST_GUILESS_MAIN(TestSourceReader)
#include "tst_sourcereader.moc"
