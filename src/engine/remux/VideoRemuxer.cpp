#include "remux/VideoRemuxer.h"

#include "libav/SourceReader.h"
#include "remux/AudioTrackPipeline.h"
#include "render/OutputFile.h"
#include "render/RenderTags.h"

extern "C" {
#include <libavcodec/version.h>
#include <libavutil/avstring.h>
}

#include <chrono>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr std::chrono::milliseconds progressInterval{100};

// Matroska's statistics tags describe the stream as it was encoded; the muxer writes its own.
bool isStreamStatistic(const char* key)
{
    for (const char* prefix : {"BPS", "DURATION", "NUMBER_OF_FRAMES", "NUMBER_OF_BYTES", "_STATISTICS_"}) {
        if (av_strncasecmp(key, prefix, std::strlen(prefix)) == 0) {
            return true;
        }
    }
    return av_strcasecmp(key, "encoder") == 0;
}

std::string typeName(AVMediaType type)
{
    const char* name = av_get_media_type_string(type);
    return name ? name : "unknown";
}

// The source's tag where the muxer knows it for this codec (hvc1 stays hvc1), else the muxer's own.
unsigned keptCodecTag(const AVOutputFormat& muxer, const AVCodecParameters& parameters)
{
    unsigned tag = 0;
    if (!muxer.codec_tag || av_codec_get_id(muxer.codec_tag, parameters.codec_tag) == parameters.codec_id ||
        !av_codec_get_tag2(muxer.codec_tag, parameters.codec_id, &tag)) {
        return parameters.codec_tag;
    }
    return 0;
}

bool isMatroska(const std::string& muxer)
{
    return muxer == "matroska" || muxer == "webm";
}

struct OutputContextFreer {
    void operator()(AVFormatContext* context) const { avformat_free_context(context); }
};

// What becomes of one source stream.
struct StreamRoute {
    enum class Kind { ignored, copied, encoded };
    Kind kind = Kind::ignored;
    AVStream* output = nullptr;
    std::unique_ptr<AudioTrackPipeline> pipeline;
};

class Remux {
public:
    Remux(const std::string& sourcePath, const std::string& outputPath, const RemuxSpec& spec,
          const RenderProgress& progress)
        : m_sourcePath(sourcePath)
        , m_outputPath(outputPath)
        , m_spec(spec)
        , m_progress(progress)
    {
    }

    std::optional<RenderError> run(RemuxedFile& written)
    {
        std::optional<RenderError> error;
        try {
            error = remux(written);
        } catch (const std::bad_alloc&) {
            error = RenderError{RenderErrorKind::outOfMemory, "The render ran out of memory"};
        } catch (const std::exception& exception) {
            error = RenderError{RenderErrorKind::other, std::string("The render stopped: ") + exception.what()};
        }
        if (error) {
            m_output.reset();
            m_file.close();
            m_file.removeIfOurs();
        }
        return error;
    }

private:
    std::optional<RenderError> remux(RemuxedFile& written)
    {
        if (!VideoRemuxer::isKnownMuxer(m_spec.muxer)) {
            return RenderError{RenderErrorKind::other, "Unknown container " + m_spec.muxer};
        }
        if (auto failure = SourceReader::openContainer(m_sourcePath, nullptr, m_input)) {
            return RenderError::ofSource(*failure, m_sourcePath);
        }
        AVFormatContext* output = nullptr;
        int result = avformat_alloc_output_context2(&output, nullptr, m_spec.muxer.c_str(), m_outputPath.c_str());
        if (result < 0) {
            return RenderError::writing(result, "Cannot set up " + m_outputPath);
        }
        m_output.reset(output);
        if (auto error = routeStreams(written)) {
            return error;
        }
        RenderTags::copy(m_input->metadata, &output->metadata);
        RenderTags::copyChapters(m_input.get(), output);
        if (auto error = m_file.create(m_outputPath)) {
            return error;
        }
        output->pb = m_file.io();
        if (isMatroska(m_spec.muxer)) {
            // Matroska takes Opus's delay as the track's own offset, and our other tracks start where the
            // source's did: shifting every stream past a negative first timestamp would move them all.
            output->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
        }
        result = avformat_write_header(output, nullptr);
        if (result < 0) {
            return RenderError::writing(result, "Cannot write the header of " + m_outputPath);
        }
        if (auto error = copyPackets()) {
            return error;
        }
        for (StreamRoute& route : m_routes) {
            if (route.pipeline) {
                if (auto error = route.pipeline->finish(sinkFor(route))) {
                    return error;
                }
            }
        }
        result = av_write_trailer(output);
        if (result < 0) {
            return RenderError::writing(result, "Cannot finish " + m_outputPath);
        }
        output->pb = nullptr;
        result = m_file.close();
        if (result < 0) {
            return RenderError::writing(result, "Cannot write " + m_outputPath);
        }
        for (const StreamRoute& route : m_routes) {
            if (route.pipeline) {
                written.tracks.push_back(route.pipeline->outcome());
            }
        }
        written.outputDevice = m_file.device();
        written.outputInode = m_file.inode();
        return std::nullopt;
    }

    const RemuxTrackSpec* trackSpec(int stream) const
    {
        for (const RemuxTrackSpec& track : m_spec.tracks) {
            if (track.stream == stream) {
                return &track;
            }
        }
        return nullptr;
    }

    std::optional<RenderError> routeStreams(RemuxedFile& written)
    {
        AVFormatContext* output = m_output.get();
        m_routes.resize(m_input->nb_streams);
        for (unsigned i = 0; i < m_input->nb_streams; ++i) {
            const AVStream* source = m_input->streams[i];
            StreamRoute& route = m_routes[i];
            const AVCodecParameters& parameters = *source->codecpar;
            const RemuxTrackSpec* spec = parameters.codec_type == AVMEDIA_TYPE_AUDIO ? trackSpec(int(i)) : nullptr;
            if (spec) {
                route.pipeline = std::make_unique<AudioTrackPipeline>();
                if (auto error = route.pipeline->open(*source, *spec, *output->oformat, m_sourcePath)) {
                    return error;
                }
                route.output = avformat_new_stream(output, nullptr);
                if (!route.output) {
                    return RenderError::writing(AVERROR(ENOMEM), "Cannot set up " + m_outputPath);
                }
                const AVCodecContext& encoder = route.pipeline->encoder();
                const int result = avcodec_parameters_from_context(route.output->codecpar, &encoder);
                if (result < 0) {
                    return RenderError::writing(result, "Cannot set up " + m_outputPath);
                }
                route.output->time_base = encoder.time_base;
                route.kind = StreamRoute::Kind::encoded;
                const AVDictionaryEntry* entry = nullptr;
                while ((entry = av_dict_get(source->metadata, "", entry, AV_DICT_IGNORE_SUFFIX))) {
                    if (!isStreamStatistic(entry->key) && !RenderTags::isLoudnessAdjustment(entry->key)) {
                        av_dict_set(&route.output->metadata, entry->key, entry->value, 0);
                    }
                }
                av_dict_set(&route.output->metadata, "encoder",
                            (std::string(LIBAVCODEC_IDENT " ") + encoder.codec->name).c_str(), 0);
            } else {
                // A cover is the muxer's to place (Matroska makes it an attachment), whatever its codec list says.
                const bool cover = source->disposition & AV_DISPOSITION_ATTACHED_PIC;
                if (!cover && avformat_query_codec(output->oformat, parameters.codec_id, FF_COMPLIANCE_NORMAL) == 0) {
                    const DroppedStream dropped{int(i), typeName(parameters.codec_type),
                                                avcodec_get_name(parameters.codec_id)};
                    if (!m_spec.dropUnsupported) {
                        return RenderError{RenderErrorKind::unsupportedStream,
                                           "Stream " + std::to_string(i) + " (" + dropped.codec + " " + dropped.type +
                                               ") cannot be kept in " + m_spec.muxer};
                    }
                    written.dropped.push_back(dropped);
                    continue;
                }
                route.output = avformat_new_stream(output, nullptr);
                if (!route.output) {
                    return RenderError::writing(AVERROR(ENOMEM), "Cannot set up " + m_outputPath);
                }
                if (cover && isMatroska(m_spec.muxer)) {
                    // Read back from an attachment, it goes back as one, with no packet of its own.
                    if (!RenderTags::coverAsAttachment(*source, route.output)) {
                        return RenderError::writing(AVERROR(ENOMEM), "Cannot copy the cover into " + m_outputPath);
                    }
                    continue;
                }
                const int result = avcodec_parameters_copy(route.output->codecpar, &parameters);
                if (result < 0) {
                    return RenderError::writing(result, "Cannot set up " + m_outputPath);
                }
                route.output->codecpar->codec_tag = keptCodecTag(*output->oformat, parameters);
                route.output->time_base = source->time_base;
                route.output->avg_frame_rate = source->avg_frame_rate;
                route.output->r_frame_rate = source->r_frame_rate;
                route.output->sample_aspect_ratio = source->sample_aspect_ratio;
                av_dict_copy(&route.output->metadata, source->metadata, 0);
                route.kind = StreamRoute::Kind::copied;
            }
            route.output->disposition = source->disposition;
        }
        return std::nullopt;
    }

    AudioTrackEncoder::PacketSink sinkFor(const StreamRoute& route)
    {
        return [this, &route](AVPacket* packet) -> std::optional<RenderError> {
            packet->stream_index = route.output->index;
            av_packet_rescale_ts(packet, route.pipeline->encoder().time_base, route.output->time_base);
            return write(packet);
        };
    }

    std::optional<RenderError> write(AVPacket* packet)
    {
        const int result = av_interleaved_write_frame(m_output.get(), packet);
        if (result < 0) {
            return RenderError::writing(result, "Cannot write " + m_outputPath);
        }
        return std::nullopt;
    }

    std::optional<RenderError> copyPackets()
    {
        PacketHandle packet(av_packet_alloc());
        if (!packet) {
            return RenderError::writing(AVERROR(ENOMEM), "Cannot render " + m_sourcePath);
        }
        const std::int64_t size = avio_size(m_input->pb);
        auto nextProgress = std::chrono::steady_clock::now();
        for (;;) {
            const int result = av_read_frame(m_input.get(), packet.get());
            if (result < 0) {
                // A demuxer that meets damaged data ends the file there; a system error fails it.
                if (SourceReader::isReadFailure(result)) {
                    return RenderError::reading(result, "Cannot read " + m_sourcePath);
                }
                return std::nullopt;
            }
            const StreamRoute& route = m_routes[static_cast<std::size_t>(packet->stream_index)];
            std::optional<RenderError> error;
            if (route.kind == StreamRoute::Kind::encoded) {
                error = route.pipeline->feed(packet.get(), sinkFor(route));
            } else if (route.kind == StreamRoute::Kind::copied) {
                const AVStream* source = m_input->streams[packet->stream_index];
                av_packet_rescale_ts(packet.get(), source->time_base, route.output->time_base);
                packet->stream_index = route.output->index;
                packet->pos = -1;
                error = write(packet.get());
            }
            av_packet_unref(packet.get());
            if (error) {
                return error;
            }
            if (m_progress && std::chrono::steady_clock::now() >= nextProgress) {
                nextProgress = std::chrono::steady_clock::now() + progressInterval;
                m_progress(avio_tell(m_input->pb), size);
            }
        }
    }

    const std::string& m_sourcePath;
    const std::string& m_outputPath;
    const RemuxSpec& m_spec;
    const RenderProgress& m_progress;
    InputFormatHandle m_input;
    // Declared after the file: freed first, while the file it wrote to is still there.
    OutputFile m_file;
    std::unique_ptr<AVFormatContext, OutputContextFreer> m_output;
    std::vector<StreamRoute> m_routes;
};

} // namespace

bool VideoRemuxer::isKnownMuxer(const std::string& name)
{
    return name == "mp4" || name == "mov" || name == "matroska" || name == "webm";
}

std::optional<RenderError> VideoRemuxer::remux(const std::string& sourcePath, const std::string& outputPath,
                                               const RemuxSpec& spec, RemuxedFile& written,
                                               const RenderProgress& progress)
{
    written = {};
    return Remux(sourcePath, outputPath, spec, progress).run(written);
}
