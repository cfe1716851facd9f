#include "tag/AudioIdentity.h"

#include "libav/InterleavedReader.h"
#include "libav/SourceOpening.h"

#include <cstring>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/md5.h>
}

namespace {

std::unique_ptr<AVMD5, MemoryFreer> newDigest()
{
    std::unique_ptr<AVMD5, MemoryFreer> md5(av_md5_alloc());
    if (md5) {
        av_md5_init(md5.get());
    }
    return md5;
}

} // namespace

std::optional<AudioIdentity> AudioIdentity::of(const std::string& path, bool decode, const Progress& progress)
{
    InputFormatHandle format;
    if (SourceOpening::open(path, nullptr, format)) {
        return std::nullopt;
    }
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    PacketHandle packet(av_packet_alloc());
    auto md5 = newDigest();
    if (stream < 0 || !packet || !md5) {
        return std::nullopt;
    }
    AudioIdentity identity;
    const AVCodecParameters* parameters = format->streams[stream]->codecpar;
    // STREAMINFO: 18 bytes of sizes and rates, then the MD5.
    if (parameters->codec_id == AV_CODEC_ID_FLAC && parameters->extradata_size >= 34) {
        std::memcpy(identity.streamInfoMd5.data(), parameters->extradata + 18, identity.streamInfoMd5.size());
    }
    std::int64_t lastReport = 0;
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == stream && packet->size > 0) {
            av_md5_update(md5.get(), packet->data, static_cast<size_t>(packet->size));
            ++identity.packetCount;
            identity.packetBytes += packet->size;
        }
        if (progress && packet->pos > lastReport + (1 << 20)) {
            lastReport = packet->pos;
            progress(packet->pos);
        }
        av_packet_unref(packet.get());
    }
    av_md5_final(md5.get(), identity.packets.data());
    if (identity.packetCount == 0) {
        return std::nullopt;
    }
    if (!decode) {
        return identity;
    }
    InterleavedReader decoder;
    if (decoder.open(path)) {
        return std::nullopt;
    }
    auto sampleDigest = newDigest();
    int channels = 0;
    InterleavedReader::Sink sink;
    sink.start = [&](const AVChannelLayout& layout, int) { channels = layout.nb_channels; };
    sink.frames = [&](const float* interleaved, std::size_t frames) {
        av_md5_update(sampleDigest.get(), reinterpret_cast<const std::uint8_t*>(interleaved),
                      frames * static_cast<std::size_t>(channels) * sizeof(float));
        identity.sampleFrames += static_cast<std::int64_t>(frames);
    };
    if (!sampleDigest || decoder.read(sink)) {
        return std::nullopt;
    }
    std::array<std::uint8_t, 16> samples{};
    av_md5_final(sampleDigest.get(), samples.data());
    identity.samples = samples;
    return identity;
}
