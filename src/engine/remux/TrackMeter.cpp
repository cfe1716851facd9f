#include "remux/TrackMeter.h"

#include "ChannelWeights.h"
#include "MeterWorker.h"

#include "libav/SourceReader.h"
#include "remux/TrackDecoder.h"

#include <chrono>
#include <memory>

namespace {

constexpr std::chrono::milliseconds progressInterval{100};
constexpr std::size_t chunkFrames = 4096;

std::string tag(const AVDictionary* metadata, const char* key)
{
    const AVDictionaryEntry* entry = av_dict_get(metadata, key, nullptr, 0);
    return entry ? entry->value : "";
}

struct Track {
    const AVStream* stream = nullptr;
    TrackDecoder decoder;
    std::unique_ptr<MeterWorker> meter;
    std::vector<float> interleaved;
};

std::optional<RenderError> push(Track& track, const float* const* planes, int frames)
{
    const std::size_t channels = static_cast<std::size_t>(track.decoder.layout().nb_channels);
    for (std::size_t done = 0; done < static_cast<std::size_t>(frames);) {
        const std::size_t count = std::min(chunkFrames, static_cast<std::size_t>(frames) - done);
        float* out = track.interleaved.data();
        for (std::size_t i = 0; i < count; ++i) {
            for (std::size_t c = 0; c < channels; ++c) {
                out[i * channels + c] = planes[c][done + i];
            }
        }
        track.meter->push(out, count);
        done += count;
    }
    return std::nullopt;
}

} // namespace

std::optional<RenderError> TrackMeter::measure(const std::string& path, bool dualMono,
                                               std::vector<MeasuredTrack>& measured, const RenderProgress& progress)
{
    measured.clear();
    InputFormatHandle input;
    if (auto failure = SourceReader::openContainer(path, nullptr, input)) {
        return RenderError::ofSource(*failure, path);
    }
    std::vector<std::unique_ptr<Track>> tracks(input->nb_streams);
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        AVStream* stream = input->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
            stream->discard = AVDISCARD_ALL;
            continue;
        }
        auto track = std::make_unique<Track>();
        track->stream = stream;
        if (auto error = track->decoder.open(*stream, path)) {
            return error;
        }
        const AVChannelLayout& layout = track->decoder.layout();
        std::vector<MeterChannel> weights = ChannelWeights::forLayout(layout);
        if (dualMono && weights.size() == 1) {
            weights.front() = MeterChannel::dualMono;
        }
        track->meter = std::make_unique<MeterWorker>(
            std::make_unique<LoudnessMeter>(std::move(weights), track->decoder.sampleRate()), chunkFrames);
        track->interleaved.resize(chunkFrames * static_cast<std::size_t>(layout.nb_channels));
        tracks[i] = std::move(track);
    }
    PacketHandle packet(av_packet_alloc());
    if (!packet) {
        return RenderError::reading(AVERROR(ENOMEM), "Cannot decode " + path);
    }
    const std::int64_t size = avio_size(input->pb);
    auto nextProgress = std::chrono::steady_clock::now();
    for (bool ended = false; !ended;) {
        const int result = av_read_frame(input.get(), packet.get());
        if (result < 0) {
            if (SourceReader::isReadFailure(result)) {
                return RenderError::reading(result, "Cannot read " + path);
            }
            ended = true;
        }
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            Track* track = tracks[i].get();
            if (!track || (!ended && packet->stream_index != int(i))) {
                continue;
            }
            auto error = track->decoder.decode(
                ended ? nullptr : packet.get(),
                [&](const float* const* planes, int frames, std::int64_t) { return push(*track, planes, frames); });
            if (error) {
                return error;
            }
        }
        av_packet_unref(packet.get());
        if (progress && std::chrono::steady_clock::now() >= nextProgress) {
            nextProgress = std::chrono::steady_clock::now() + progressInterval;
            progress(avio_tell(input->pb), size);
        }
    }
    int number = 0;
    for (const auto& track : tracks) {
        if (!track) {
            continue;
        }
        MeasuredTrack out;
        out.stream = track->stream->index;
        out.number = ++number;
        out.codec = avcodec_get_name(track->stream->codecpar->codec_id);
        out.sampleRate = track->decoder.sampleRate();
        out.channels = track->decoder.layout().nb_channels;
        out.bitRate = track->stream->codecpar->bit_rate;
        out.language = tag(track->stream->metadata, "language");
        out.title = tag(track->stream->metadata, "title");
        out.isDefault = (track->stream->disposition & AV_DISPOSITION_DEFAULT) != 0;
        out.frames = track->decoder.decodedFrames();
        out.skippedPackets = track->decoder.skippedPackets();
        out.reading = track->meter->finish();
        out.blockHistogram = track->meter->meter().blockHistogram().toBytes();
        out.curve = track->meter->meter().curve().toBytes();
        measured.push_back(std::move(out));
    }
    return std::nullopt;
}
