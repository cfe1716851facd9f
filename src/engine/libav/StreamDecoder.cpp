#include "libav/StreamDecoder.h"

#include "SourceChecks.h"

#include <algorithm>

std::optional<SourceFailure> StreamDecoder::open(const AVStream& stream)
{
    using Step = SourceFailure::Step;
    m_stream = &stream;
    if (auto absurd = SourceChecks::absurdShape(*stream.codecpar)) {
        return SourceFailure{Step::absurdShape, AVERROR_INVALIDDATA, *absurd};
    }
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (!codec) {
        return SourceFailure{Step::noDecoder, AVERROR_DECODER_NOT_FOUND, avcodec_get_name(stream.codecpar->codec_id)};
    }
    m_context.reset(avcodec_alloc_context3(codec));
    if (!m_context) {
        return SourceFailure{Step::outOfMemory, AVERROR(ENOMEM), {}};
    }
    int result = avcodec_parameters_to_context(m_context.get(), stream.codecpar);
    if (result >= 0) {
        // The decoder trims encoder delay and padding by the stream's timestamps.
        m_context->pkt_timebase = stream.time_base;
        result = avcodec_open2(m_context.get(), codec, nullptr);
    }
    if (result < 0) {
        return SourceFailure{Step::decoderSetup, result, {}};
    }
    return std::nullopt;
}

StreamDecoder::Sent StreamDecoder::send(const AVPacket* packet)
{
    if (!packet && m_flushed) {
        return Sent::taken;
    }
    const int code = m_calls.send(m_context.get(), packet);
    if (code == AVERROR(EAGAIN)) {
        return Sent::full;
    }
    if (!packet) {
        m_flushed = true;
    } else if (packet->pts != AV_NOPTS_VALUE) {
        // Where this packet lies, for telling where a damaged stretch is.
        m_lastPacketStart =
            double(packet->pts - std::max<std::int64_t>(m_stream->start_time, 0)) * av_q2d(m_stream->time_base);
        m_lastPacketEnd = m_lastPacketStart + double(packet->duration) * av_q2d(m_stream->time_base);
    }
    if (code == AVERROR(ENOMEM)) {
        fail(SourceFailure::Step::outOfMemory, code);
        return Sent::failed;
    }
    if (code < 0 && code != AVERROR_EOF && packet) {
        m_lastError = code;
        skipped();
    }
    return Sent::taken;
}

StreamDecoder::Received StreamDecoder::receive(AVFrame* frame)
{
    const int code = m_calls.receive(m_context.get(), frame);
    if (code >= 0) {
        m_decodedFrames += frame->nb_samples;
        return Received::frame;
    }
    if (code == AVERROR(EAGAIN)) {
        return Received::needsPacket;
    }
    if (code == AVERROR_EOF) {
        if (m_decodedFrames == 0 && m_skippedPackets > 0) {
            fail(SourceFailure::Step::undecodable, m_lastError);
            return Received::failed;
        }
        return Received::end;
    }
    if (code == AVERROR(ENOMEM)) {
        fail(SourceFailure::Step::outOfMemory, code);
        return Received::failed;
    }
    // A packet that would not decode: the stream goes on.
    m_lastError = code;
    skipped();
    return Received::needsPacket;
}

void StreamDecoder::fail(SourceFailure::Step step, int code)
{
    m_failure = {step, code, {}};
}

// Counted against the packet last sent: the one refused, or the one whose frame would not come out.
void StreamDecoder::skipped()
{
    ++m_skippedPackets;
    const double start = m_lastPacketStart;
    const double end = std::max(start, m_lastPacketEnd);
    // Neighbouring packets make one stretch; a few stretches say enough.
    constexpr double joinGap = 0.05;
    constexpr std::size_t maxStretches = 8;
    if (!m_undecodable.empty() && start <= m_undecodable.back().end + joinGap) {
        m_undecodable.back().end = std::max(m_undecodable.back().end, end);
    } else if (m_undecodable.size() < maxStretches) {
        m_undecodable.push_back({start, end});
    }
}

int StreamDecoder::precisionBitsOf(const AVCodecContext& decoder)
{
    if (decoder.bits_per_raw_sample > 0) {
        return decoder.bits_per_raw_sample;
    }
    switch (av_get_packed_sample_fmt(decoder.sample_fmt)) {
    case AV_SAMPLE_FMT_FLT:
        return 24;
    case AV_SAMPLE_FMT_DBL:
        return 53;
    default:
        return av_get_bytes_per_sample(decoder.sample_fmt) * 8;
    }
}

bool StreamDecoder::isLosslessCodec(AVCodecID codec)
{
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec);
    return descriptor && (descriptor->props & AV_CODEC_PROP_LOSSLESS) && !(descriptor->props & AV_CODEC_PROP_LOSSY);
}
