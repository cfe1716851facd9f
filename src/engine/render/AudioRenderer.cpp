#include "render/AudioRenderer.h"

#include "ChannelWeights.h"
#include "MeterWorker.h"

#include "libav/SourceReader.h"
#include "render/AudioEncoderWriter.h"
#include "render/OutputPeak.h"
#include "render/OutputRate.h"
#include "render/PcmDither.h"
#include "render/PeakLimitStage.h"
#include "render/SampleConverter.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Progress is reported by time, and at the end: a slow source (a network mount, a codec that is
// slow to decode) still shows it is moving.
constexpr std::chrono::milliseconds progressInterval{100};

// Frames the render's own meter takes at a time: the render hands them over in large pieces, so the two
// threads meet seldom and the meter's can run on another core (woken for every few thousand frames, it was
// mostly put on the render's own core). Its ring then holds about 2 MiB for stereo.
constexpr std::size_t meterChunkFrames = 32768;

// A short output goes over in eighths, of at least 4096 frames: in pieces of 32768, a second of audio left its last
// third to be metered once the render had ended.
std::size_t meterChunkFor(std::int64_t expectedFrames)
{
    if (expectedFrames <= 0) {
        return meterChunkFrames;
    }
    return std::clamp<std::size_t>(std::size_t(expectedFrames) / 8, 4096, meterChunkFrames);
}

// A float plane buffer that grows to the largest frame, not with the file.
class PlaneBuffer {
public:
    ~PlaneBuffer() { release(); }

    bool reserve(AVSampleFormat format, int channels, int frames)
    {
        if (frames <= m_capacity) {
            return true;
        }
        release();
        if (av_samples_alloc_array_and_samples(&m_planes, nullptr, channels, frames, format, 0) < 0) {
            m_planes = nullptr;
            return false;
        }
        m_capacity = frames;
        return true;
    }
    std::uint8_t** planes() const { return m_planes; }
    int capacity() const { return m_capacity; }

private:
    void release()
    {
        if (m_planes) {
            av_freep(&m_planes[0]);
            av_freep(&m_planes);
        }
        m_capacity = 0;
    }

    std::uint8_t** m_planes = nullptr;
    int m_capacity = 0;
};

class Pipeline {
public:
    // `kept`: a source already read to its end with every frame kept, rendered from memory; null to open
    // `sourcePath` afresh.
    Pipeline(SourceReader* kept, const std::string& sourcePath, const std::string& outputPath,
             const RenderSpec& renderSpec, const std::atomic<bool>& cancelled, const RenderProgress& progress)
        : m_source(kept ? *kept : m_ownSource)
        , m_sourcePath(sourcePath)
        , m_outputPath(outputPath)
        , m_spec(renderSpec)
        , m_cancelled(cancelled)
        , m_progress(progress)
    {
    }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    RenderOutcome run()
    {
        if (m_cancelled) {
            return RenderError::cancelled();
        }
        if (&m_source != &m_ownSource) {
            m_source.replay();
        } else if (auto failure = m_source.open(m_sourcePath, &m_cancelled, m_spec.audioTrack)) {
            return RenderError::ofSource(*failure, m_sourcePath);
        }
        RenderOutcome outcome = RenderError{RenderErrorKind::other, "The render stopped"};
        try {
            outcome = render();
        } catch (const std::bad_alloc&) {
            outcome = RenderError{RenderErrorKind::outOfMemory, "The render ran out of memory"};
        } catch (const std::exception& exception) {
            // Only allocation or the caller's progress callback can throw; neither crosses this API.
            outcome = RenderError{RenderErrorKind::other, std::string("The render stopped: ") + exception.what()};
        } catch (...) {
            outcome = RenderError{RenderErrorKind::other, "The render stopped on an unknown exception"};
        }
        if (!outcome.isOk()) {
            m_writer.abandon();
            // Only the file this render made: the name may meanwhile lead to another.
            struct stat current {};
            if (m_writer.createdFile() && ::lstat(m_outputPath.c_str(), &current) == 0 &&
                current.st_dev == m_writer.device() && current.st_ino == m_writer.inode()) {
                ::unlink(m_outputPath.c_str());
            }
        }
        return outcome;
    }

private:
    RenderOutcome render()
    {
        const AVCodecContext* decoder = m_source.decoder();
        const int sourceRate = decoder->sample_rate;
        if (sourceRate <= 0 || decoder->ch_layout.nb_channels <= 0) {
            return RenderError{RenderErrorKind::damagedSource, m_sourcePath + ": no sample rate or channels"};
        }
        const RenderCodec codec = renderCodecOf(m_spec.container, m_source.isLossless());
        const int rate = OutputRate::encodable(codec, m_spec.sampleRate > 0 ? m_spec.sampleRate : sourceRate);
        m_inputLayout.setNamed(decoder->ch_layout);
        RenderSpec renderSpec = m_spec;
        if (renderSpec.bitDepth == RenderSpec::keepBitDepth) {
            renderSpec.bitDepth = m_source.keptBitDepth();
        }
        if (auto error = m_writer.open(m_outputPath, renderSpec, rate, m_inputLayout.get(), m_source)) {
            return *error;
        }
        m_rate = rate;
        if (auto error = configureResampler(decoder->sample_fmt, sourceRate, m_inputLayout.get())) {
            return *error;
        }

        // Dither where bits are lost: fewer than the source has, or, at 16 bits, samples that the gain
        // or the resampler moved off the grid (at 24 bits that error lies far below any noise floor).
        const bool integerOutput = m_writer.bitsPerSample() > 0;
        const bool changed = m_spec.gainDB != 0 || m_spec.limiter || rate != sourceRate ||
                             av_channel_layout_compare(&m_inputLayout.get(), &m_writer.channelLayout()) != 0;
        const int outputBits = m_writer.bitsPerSample();
        const bool dither = integerOutput && (outputBits < m_source.precisionBits() || (changed && outputBits == 16));
        const int channels = m_writer.channelLayout().nb_channels;
        // With a limiter the gain goes before it, and the quantiser takes its output as it is.
        if (m_spec.limiter) {
            m_limiter.emplace(channels, rate, m_spec.gainDB, m_spec.limiter->ceilingDBTP, m_spec.limiter->allowanceDB);
        }
        PcmDither stage(AudioTrackEncoder::quantiserOutput(m_writer.sampleFormat()), channels,
                        m_limiter ? 0.0 : m_spec.gainDB, dither);
        // What PCM and FLAC get is what the file holds: metering it here spares the job a decode each time
        // it raises a limited render. A lossy encoder changes the peaks, so its file is decoded. Only limited
        // renders are raised, and the meter costs more than a plain render, so only they and renders whose output is
        // verified are metered.
        const std::int64_t total = m_source.expectedSampleFrames();
        const AVSampleFormat written = m_writer.sampleFormat();
        if ((m_limiter || m_spec.meterOutput) && integerOutput &&
            (written == AV_SAMPLE_FMT_S16 || written == AV_SAMPLE_FMT_S32)) {
            std::vector<MeterChannel> weights = ChannelWeights::forLayout(m_writer.channelLayout());
            if (m_spec.meterDualMono && weights.size() == 1) {
                weights.front() = MeterChannel::dualMono;
            }
            auto meter = std::make_unique<LoudnessMeter>(std::move(weights), rate);
            // The gain alone keeps the source's peak as it was, only moved: nothing to look for.
            const bool linear = !m_limiter && !dither && rate == sourceRate &&
                                av_channel_layout_compare(&m_inputLayout.get(), &m_writer.channelLayout()) == 0;
            m_peak = OutputPeak::of(m_spec, linear, outputBits);
            if (m_peak.derivedDBTP) {
                meter->skipTruePeak();
            } else if (m_peak.floorDBTP) {
                meter->expectTruePeakOver(*m_peak.floorDBTP);
            }
            m_meterChunk = meterChunkFor(total);
            m_meter = std::make_unique<MeterWorker>(std::move(meter), m_meterChunk);
        }

        FrameHandle frame(av_frame_alloc());
        if (!frame) {
            return RenderError::writing(AVERROR(ENOMEM), "Cannot render " + m_sourcePath);
        }
        // The first frame is reported at once, so the caller sees the render under way.
        auto nextProgress = std::chrono::steady_clock::now();
        for (;;) {
            if (m_cancelled) {
                return RenderError::cancelled();
            }
            const SourceReader::Read read = m_source.read(frame.get());
            if (read == SourceReader::Read::failed) {
                return RenderError::ofSource(m_source.failure(), m_sourcePath);
            }
            if (read == SourceReader::Read::end) {
                break;
            }
            ChannelLayout frameLayout;
            frameLayout.setNamed(frame->ch_layout);
            const bool reshaped = frame->format != m_resamplerFormat || frame->sample_rate != m_resamplerRate ||
                                  av_channel_layout_compare(&frameLayout.get(), &m_inputLayout.get()) != 0;
            if (reshaped) {
                // The peak is no longer the source's moved by the gain alone.
                m_peak.derivedDBTP.reset();
                m_peakUnknown = m_meter && m_meter->meter().skipsTruePeak();
                // The stream changed its format midway: finish the old resampler, start anew.
                if (auto error = convert(nullptr, 0, stage)) {
                    return *error;
                }
                m_inputLayout = std::move(frameLayout);
                if (auto error = configureResampler(static_cast<AVSampleFormat>(frame->format), frame->sample_rate,
                                                    m_inputLayout.get())) {
                    return *error;
                }
            }
            auto error = convert(const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples, stage);
            av_frame_unref(frame.get());
            if (error) {
                return *error;
            }
            if (m_progress && std::chrono::steady_clock::now() >= nextProgress) {
                nextProgress = std::chrono::steady_clock::now() + progressInterval;
                m_progress(m_source.decodedSampleFrames(), total);
            }
        }
        if (auto error = convert(nullptr, 0, stage)) {
            return *error;
        }
        if (m_limiter) {
            if (auto error = encode(m_limiter->flush(), m_limiter->planes(), stage)) {
                return *error;
            }
        }
        if (m_cancelled) {
            return RenderError::cancelled();
        }
        if (auto error = m_writer.finish()) {
            return *error;
        }
        if (m_progress) {
            m_progress(m_source.decodedSampleFrames(), total);
        }
        RenderedAudio rendered;
        rendered.sampleFrames = m_writer.sampleFrames();
        rendered.sampleRate = m_rate;
        rendered.channels = m_writer.channelLayout().nb_channels;
        rendered.bitDepth = m_writer.bitsPerSample();
        rendered.downmixed = rendered.channels < m_source.decoder()->ch_layout.nb_channels;
        rendered.coverDropped = m_writer.coverDropped();
        rendered.dithered = stage.dithers();
        rendered.coverCopied = m_writer.coverCopied();
        rendered.sourceFrames = m_source.decodedSampleFrames();
        rendered.expectedSourceFrames = total;
        rendered.sourceSampleRate = m_source.decoder()->sample_rate;
        rendered.sourceLossless = m_source.isLossless();
        rendered.skippedPackets = m_source.skippedPackets();
        rendered.undecodable = m_source.undecodable();
        rendered.outputDevice = m_writer.device();
        rendered.outputInode = m_writer.inode();
        rendered.limiterReductionDB = m_limiter ? m_limiter->maxReductionDB() : 0.0;
        rendered.limiterExcessDB = m_limiter ? m_limiter->excessDB() : 0.0;
        MeterReading reading = m_meter ? m_meter->finish() : MeterReading{};
        if (m_peak.derivedDBTP && std::isfinite(reading.integrated)) {
            reading.truePeak = *m_peak.derivedDBTP;
        }
        // A peak not read, or not found over the floor, is left to a decode of the file.
        const bool peakRead = m_peak.derivedDBTP
                                  ? std::isfinite(reading.integrated)
                                  : !m_peakUnknown && (!m_peak.floorDBTP || m_meter->meter().truePeakPassedFloor());
        if (m_meter && peakRead) {
            rendered.metered = reading;
            rendered.meteredHistogram = m_meter->meter().blockHistogram().toBytes();
            rendered.meteredCurve = m_meter->meter().curve().toBytes();
            if (std::isfinite(reading.integrated)) {
                rendered.renderedLUFS = reading.integrated;
            }
            if (std::isfinite(reading.truePeak)) {
                rendered.renderedTruePeakDBTP = reading.truePeak;
            }
        }
        return rendered;
    }

    std::optional<RenderError> configureResampler(AVSampleFormat format, int rate, const AVChannelLayout& layout)
    {
        SwrContext* context = nullptr;
        const int result = openSampleConverter(&context, m_writer.channelLayout(), m_rate, layout, format, rate);
        m_resampler.reset(context);
        if (result < 0) {
            return RenderError::writing(result, "Cannot convert the samples of " + m_sourcePath);
        }
        m_resamplerFormat = format;
        m_resamplerRate = rate;
        m_resampledIn = 0;
        m_resampledOut = 0;
        return std::nullopt;
    }

    // Resamples `frames` input frames (none: drains the resampler) and hands them on.
    std::optional<RenderError> convert(const std::uint8_t** input, int frames, PcmDither& stage)
    {
        const int channels = m_writer.channelLayout().nb_channels;
        // Draining keeps room for the frames made up at the end.
        const int room = std::max(swr_get_out_samples(m_resampler.get(), frames), input ? 0 : 64);
        if (room <= 0) {
            return std::nullopt;
        }
        if (!m_floats.reserve(AV_SAMPLE_FMT_FLTP, channels, room) ||
            !m_encoded.reserve(m_writer.sampleFormat(), channels, room)) {
            return RenderError::writing(AVERROR(ENOMEM), "Cannot render " + m_sourcePath);
        }
        m_resampledIn += frames;
        for (;;) {
            int produced = swr_convert(m_resampler.get(), m_floats.planes(), room, input, frames);
            if (produced < 0) {
                return RenderError::writing(produced, "Cannot convert the samples of " + m_sourcePath);
            }
            m_resampledOut += produced;
            if (!input && produced == 0 && m_resamplerRate != m_rate) {
                // soxr drains to the frame below the exact length, libswresample's own filter to the one above:
                // the last fraction of a frame is made up with silence, so a render keeps today's length.
                const std::int64_t wanted = (m_resampledIn * m_rate + m_resamplerRate - 1) / m_resamplerRate;
                produced = static_cast<int>(std::clamp<std::int64_t>(wanted - m_resampledOut, 0, room));
                for (int c = 0; c < channels; ++c) {
                    std::fill_n(reinterpret_cast<float*>(m_floats.planes()[c]), produced, 0.0f);
                }
                m_resampledOut += produced;
            }
            const auto* planes = reinterpret_cast<const float* const*>(m_floats.planes());
            std::size_t ready = static_cast<std::size_t>(produced);
            if (m_limiter) {
                ready = m_limiter->process(planes, ready);
                planes = m_limiter->planes();
            }
            if (auto error = encode(ready, planes, stage)) {
                return error;
            }
            // Draining may take more than one call.
            if (input || produced == 0 ||
                m_resampledOut >= (m_resampledIn * m_rate + m_resamplerRate - 1) / m_resamplerRate) {
                return std::nullopt;
            }
        }
    }

    // Quantises `frames` frames of float planes and writes them.
    std::optional<RenderError> encode(std::size_t frames, const float* const* planes, PcmDither& stage)
    {
        if (frames == 0) {
            return std::nullopt;
        }
        const int count = static_cast<int>(frames);
        if (!m_encoded.reserve(m_writer.sampleFormat(), m_writer.channelLayout().nb_channels, count)) {
            return RenderError::writing(AVERROR(ENOMEM), "Cannot render " + m_sourcePath);
        }
        stage.process(planes, frames, m_encoded.planes());
        if (m_meter) {
            meter(m_encoded.planes()[0], frames);
        }
        return m_writer.write(m_encoded.planes(), count);
    }

    // Hands the quantised, interleaved samples to the meter as the decoder would read them back, converted in the
    // meter's own ring.
    void meter(const std::uint8_t* samples, std::size_t frames)
    {
        const std::size_t channels = static_cast<std::size_t>(m_writer.channelLayout().nb_channels);
        const bool wide = m_writer.sampleFormat() == AV_SAMPLE_FMT_S32;
        const float scale = wide ? 1.0f / 2147483648.0f : 1.0f / 32768.0f;
        for (std::size_t done = 0; done < frames;) {
            const std::size_t count = std::min(m_meterChunk, frames - done);
            const std::size_t values = count * channels;
            float* out = m_meter->reserve();
            if (wide) {
                const auto* in = reinterpret_cast<const std::int32_t*>(samples) + done * channels;
                for (std::size_t i = 0; i < values; ++i) {
                    out[i] = static_cast<float>(in[i]) * scale;
                }
            } else {
                const auto* in = reinterpret_cast<const std::int16_t*>(samples) + done * channels;
                for (std::size_t i = 0; i < values; ++i) {
                    out[i] = static_cast<float>(in[i]) * scale;
                }
            }
            m_meter->commit(count);
            done += count;
        }
    }

    SourceReader m_ownSource;
    SourceReader& m_source;
    const std::string& m_sourcePath;
    const std::string& m_outputPath;
    const RenderSpec& m_spec;
    const std::atomic<bool>& m_cancelled;
    const RenderProgress& m_progress;
    AudioEncoderWriter m_writer;
    ResamplerHandle m_resampler;
    ChannelLayout m_inputLayout;
    AVSampleFormat m_resamplerFormat = AV_SAMPLE_FMT_NONE;
    int m_resamplerRate = 0;
    // Frames into and out of the resampler since it was configured.
    std::int64_t m_resampledIn = 0;
    std::int64_t m_resampledOut = 0;
    int m_rate = 0;
    PlaneBuffer m_floats;
    PlaneBuffer m_encoded;
    std::optional<PeakLimitStage> m_limiter;
    std::unique_ptr<MeterWorker> m_meter;
    std::size_t m_meterChunk = meterChunkFrames;
    OutputPeak m_peak;
    // The meter skipped the true peak that the output no longer takes from the source.
    bool m_peakUnknown = false;
};

} // namespace

RenderOutcome AudioRenderer::render(const std::string& sourcePath, const std::string& outputPath,
                                    const RenderSpec& renderSpec, const std::atomic<bool>& cancelled,
                                    const RenderProgress& progress)
{
    return Pipeline(nullptr, sourcePath, outputPath, renderSpec, cancelled, progress).run();
}

RenderOutcome AudioRenderer::render(SourceReader& kept, const std::string& outputPath, const RenderSpec& renderSpec,
                                    const std::atomic<bool>& cancelled, const RenderProgress& progress)
{
    return Pipeline(&kept, kept.path(), outputPath, renderSpec, cancelled, progress).run();
}
