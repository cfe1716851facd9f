/*
 * Encodes decoded audio frames and muxes them, with tags, chapters and cover, into a newly created
 * file through the FFmpeg libraries. The call to open picks muxer and encoder, fills in every
 * stream and tag, creates the file and writes the header. After it, write collects samples in a
 * FIFO and cuts them into encoder-sized frames, which encodeQueued sends and drainPackets turns
 * into muxed packets. One call to finish must close the sequence, since it encodes the remainder,
 * flushes the encoder and writes the trailer. File access goes through three callbacks that share
 * the writer's descriptor, and abandon, also run by the destructor, releases whatever is still
 * open.
 */
#include "render/AudioEncoderWriter.h"

#include "render/RenderSource.h"
#include "render/RenderTags.h"

extern "C" {
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/avutil.h>
}

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The output is written through the descriptor that created it, never reopened by name: a name in
// a shared folder can be swapped for a link between two opens.
constexpr int ioBufferBytes = 1 << 15;

// Read callback of the AVIO context. libavformat expects AVERROR_EOF at the end of the file rather
// than 0, and a negative AVERROR code on failure; a read interrupted by a signal is simply tried
// again.
int readDescriptor(void* opaque, std::uint8_t* buffer, int size)
{
    const int descriptor = *static_cast<const int*>(opaque);
    for (;;) {
        const ssize_t count = ::read(descriptor, buffer, static_cast<size_t>(size));
        if (count > 0) {
            return static_cast<int>(count);
        }
        if (count == 0) {
            return AVERROR_EOF;
        }
        if (errno != EINTR) {
            return AVERROR(errno);
        }
    }
}

// Write callback of the AVIO context. A single write may take only part of the buffer, so the loop
// goes on from the bytes already done until the whole size is out. Success therefore means all of
// it was written.
int writeDescriptor(void* opaque, std::uint8_t* buffer, int size)
{
    const int descriptor = *static_cast<const int*>(opaque);
    int done = 0;
    while (done < size) {
        const ssize_t count = ::write(descriptor, buffer + done, static_cast<size_t>(size - done));
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return AVERROR(errno);
        }
        done += static_cast<int>(count);
    }
    return size;
}

// Seek callback of the AVIO context, which lets a muxer go back and patch sizes in a header.
// AVSEEK_SIZE is a question, not a move: it returns the file's length and leaves the position
// alone. AVSEEK_FORCE is FFmpeg's own flag and is masked off because lseek knows nothing of it.
std::int64_t seekDescriptor(void* opaque, std::int64_t offset, int whence)
{
    const int descriptor = *static_cast<const int*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat info {};
        return ::fstat(descriptor, &info) == 0 ? std::int64_t(info.st_size) : AVERROR(errno);
    }
    const off_t position = ::lseek(descriptor, offset, whence & ~AVSEEK_FORCE);
    return position < 0 ? AVERROR(errno) : std::int64_t(position);
}

// Frames handed to an encoder that takes any length (PCM).
constexpr int pcmChunkFrames = 4096;
// Bits per second for the whole stream, whatever the channel count; only the Opus rate below grows
// with the channels.
constexpr std::int64_t aacBitRate = 256000;
constexpr int lameVbrQuality = 2;
constexpr int flacCompressionLevel = 5;
constexpr std::int64_t opusStereoBitRate = 160000;

// Names of a muxer and an encoder as FFmpeg registers them, both pointing at string literals, so
// copies need no ownership.
struct Target {
    const char* muxer;
    const char* encoder;
};

// Maps the container and codec family to FFmpeg names. Compressed codecs settle it in the first
// switch; PCM leaves it and is decided by container, with big-endian samples for AIFF and CAF and
// little-endian for WAV. The bit depth matters here only for PCM: 24 selects the s24 encoders,
// anything else s16, which is why open checks the depth first.
Target targetOf(RenderContainer container, RenderCodec codec, int bitDepth)
{
    const bool wide = bitDepth == 24;
    switch (codec) {
    case RenderCodec::mp3:
        return {"mp3", "libmp3lame"};
    case RenderCodec::aac:
        // The muxer ffmpeg picks for the .m4a extension.
        return {"ipod", "aac"};
    case RenderCodec::flac:
        return {container == RenderContainer::mka ? "matroska" : "flac", "flac"};
    case RenderCodec::opus:
        // Ogg Opus for .opus.
        return {container == RenderContainer::mka ? "matroska" : "opus", "libopus"};
    case RenderCodec::pcm:
        break;
    }
    switch (container) {
    case RenderContainer::aiff:
        return {"aiff", wide ? "pcm_s24be" : "pcm_s16be"};
    case RenderContainer::caf:
        return {"caf", wide ? "pcm_s24be" : "pcm_s16be"};
    default:
        return {"wav", wide ? "pcm_s24le" : "pcm_s16le"};
    }
}

// Where the muxer can carry an attached picture stream; Opus carries its cover as a comment instead.
bool takesCoverStream(RenderContainer container)
{
    switch (container) {
    case RenderContainer::mp3:
    case RenderContainer::m4a:
    case RenderContainer::flac:
    case RenderContainer::aiff:
    case RenderContainer::mka:
        return true;
    case RenderContainer::wav:
    case RenderContainer::caf:
    case RenderContainer::opus:
        break;
    }
    return false;
}

// The source's layout when the encoder takes it, else one of the same width, else stereo
// (mixed down by the resampler, as ffmpeg's format negotiation does).
void chooseLayout(const AVCodec* codec, const AVChannelLayout& source, AVChannelLayout* chosen)
{
    // An encoder without a layout list states no restriction, so the source's layout is passed on
    // as it is.
    if (!codec->ch_layouts) {
        av_channel_layout_copy(chosen, &source);
        return;
    }
    const AVChannelLayout* sameWidth = nullptr;
    const AVChannelLayout* stereo = nullptr;
    const AVChannelLayout stereoLayout = AV_CHANNEL_LAYOUT_STEREO;
    // The list ends with an entry of zero channels. An exact match returns at once, while the
    // first layout of equal width and the stereo entry are only remembered, because a better match
    // may still follow.
    for (const AVChannelLayout* layout = codec->ch_layouts; layout->nb_channels; ++layout) {
        if (!av_channel_layout_compare(layout, &source)) {
            av_channel_layout_copy(chosen, layout);
            return;
        }
        if (!sameWidth && layout->nb_channels == source.nb_channels) {
            sameWidth = layout;
        }
        if (!stereo && !av_channel_layout_compare(layout, &stereoLayout)) {
            stereo = layout;
        }
    }
    // Order of preference: same channel count, then stereo, then the encoder's first layout. A
    // six-channel source whose exact speaker arrangement is not listed thus still gets six
    // channels if any listed layout has them.
    av_channel_layout_copy(chosen, sameWidth ? sameWidth : stereo ? stereo : codec->ch_layouts);
}

// Float for the lossy encoders (planar where taken, else interleaved, as libopus takes it); FLAC gets
// 16-bit words or 32-bit words holding 24 bits, as PCM does.
AVSampleFormat chooseSampleFormat(const AVCodec* codec, int bitDepth)
{
    // FLAC is settled by bit depth before the float search; bitsPerSample later reads the S32
    // chosen here as 24 bits.
    if (codec->id == AV_CODEC_ID_FLAC) {
        return bitDepth == 24 ? AV_SAMPLE_FMT_S32 : AV_SAMPLE_FMT_S16;
    }
    // The outer loop runs over the wanted formats, so planar float wins even if the encoder lists
    // interleaved float first.
    for (AVSampleFormat wanted : {AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_FLT}) {
        for (const AVSampleFormat* format = codec->sample_fmts; format && *format != AV_SAMPLE_FMT_NONE; ++format) {
            if (*format == wanted) {
                return *format;
            }
        }
    }
    // PCM encoders list no float format and end up here with their first entry, which is S16 for
    // the 16-bit encoders and S32 for the 24-bit ones.
    return codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
}

// Copies the chapters with their own time bases, so start and end need no rescaling. It has to run
// before the header is written. The array and its entries come from FFmpeg's allocator because the
// output context owns and frees them. Running out of memory is not treated as an error: the
// chapters copied so far are kept and the render goes on.
void copyChapters(const AVFormatContext* input, AVFormatContext* output)
{
    if (input->nb_chapters == 0) {
        return;
    }
    auto** chapters = static_cast<AVChapter**>(av_calloc(input->nb_chapters, sizeof(AVChapter*)));
    if (!chapters) {
        return;
    }
    unsigned count = 0;
    for (unsigned i = 0; i < input->nb_chapters; ++i) {
        const AVChapter* source = input->chapters[i];
        auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (!chapter) {
            break;
        }
        chapter->id = source->id;
        chapter->time_base = source->time_base;
        chapter->start = source->start;
        chapter->end = source->end;
        RenderTags::copy(source->metadata, &chapter->metadata);
        chapters[count++] = chapter;
    }
    // The count is of chapters really filled in, which can be below the array's size if the loop
    // stopped early.
    output->chapters = chapters;
    output->nb_chapters = count;
}

} // namespace

AudioEncoderWriter::~AudioEncoderWriter()
{
    abandon();
}

// Significant bits per sample of the integer formats: S32 words carry 24 bits here, so 24 is
// reported and not 32. Float formats have no such depth and give 0. The encoder must exist, so
// call it only after open has set it up.
int AudioEncoderWriter::bitsPerSample() const
{
    switch (m_encoder->sample_fmt) {
    case AV_SAMPLE_FMT_S16:
        return 16;
    case AV_SAMPLE_FMT_S32:
        return 24;
    default:
        return 0;
    }
}

// Prepares everything that can fail without touching the disk, and only then creates the file, so
// an unknown encoder or a refused setting leaves no file behind. Streams, tags and chapters must
// all be in place before avformat_write_header. After an error the partly built state stays in the
// members until abandon or the destructor frees it.
std::optional<RenderError> AudioEncoderWriter::open(const std::string& path, const RenderSpec& renderSpec,
                                                    int sampleRate, const AVChannelLayout& sourceLayout,
                                                    const RenderSource& source)
{
    m_path = path;
    const RenderCodec family = renderCodecOf(renderSpec.container, source.isLossless());
    const bool integer = family == RenderCodec::pcm || family == RenderCodec::flac;
    if (integer && renderSpec.bitDepth != 16 && renderSpec.bitDepth != 24) {
        return RenderError{RenderErrorKind::other,
                           "PCM and FLAC output has 16 or 24 bits, not " + std::to_string(renderSpec.bitDepth)};
    }
    const Target target = targetOf(renderSpec.container, family, renderSpec.bitDepth);
    const AVCodec* codec = avcodec_find_encoder_by_name(target.encoder);
    if (!codec) {
        return RenderError{RenderErrorKind::other, std::string("The encoder ") + target.encoder + " is missing"};
    }
    // The muxer is given by name, so the path's extension does not choose it. This allocates the
    // context only; the file is created further down.
    int result = avformat_alloc_output_context2(&m_output, nullptr, target.muxer, path.c_str());
    if (result < 0) {
        return RenderError::writing(result, "Cannot set up " + path);
    }
    m_encoder.reset(avcodec_alloc_context3(codec));
    m_frame.reset(av_frame_alloc());
    m_packet.reset(av_packet_alloc());
    m_picture.reset(av_packet_alloc());
    m_audio = avformat_new_stream(m_output, nullptr);
    if (!m_encoder || !m_frame || !m_packet || !m_picture || !m_audio) {
        return RenderError::writing(AVERROR(ENOMEM), "Cannot set up " + path);
    }

    AVCodecContext* encoder = m_encoder.get();
    encoder->sample_rate = sampleRate;
    // One tick per sample, so timestamps on the encoder's side are plain sample counts.
    encoder->time_base = AVRational{1, sampleRate};
    encoder->sample_fmt = chooseSampleFormat(codec, renderSpec.bitDepth);
    chooseLayout(codec, sourceLayout, &encoder->ch_layout);
    AVDictionary* codecOptions = nullptr;
    if (codec->id == AV_CODEC_ID_MP3) {
        // -q:a 2
        encoder->flags |= AV_CODEC_FLAG_QSCALE;
        // The quality scale is kept in lambda units: 2 is stored as 2 * FF_QP2LAMBDA, and it takes
        // effect only with the QSCALE flag set above.
        encoder->global_quality = lameVbrQuality * FF_QP2LAMBDA;
    } else if (codec->id == AV_CODEC_ID_AAC) {
        encoder->bit_rate = aacBitRate;
    } else if (codec->id == AV_CODEC_ID_FLAC) {
        encoder->compression_level = flacCompressionLevel;
        encoder->bits_per_raw_sample = renderSpec.bitDepth;
    } else if (codec->id == AV_CODEC_ID_OPUS) {
        // VBR (libopus's default) at 160 kbit/s for two channels, as much again for every further pair.
        const int channels = encoder->ch_layout.nb_channels;
        // The integer division rounds an odd count up to a full pair: 1 or 2 channels give 160000,
        // 3 give 320000, and 6 give (6 + 1) / 2 = 3 pairs, so 480000.
        encoder->bit_rate = opusStereoBitRate * ((channels + 1) / 2);
        if (channels > 2) {
            // Surround: Vorbis channel order, one coupled stream per pair.
            av_dict_set(&codecOptions, "mapping_family", "1", 0);
        }
    }
    // Some containers keep the codec's setup data once in their header instead of in the packets.
    // The encoder has to know this before it is opened.
    if (m_output->oformat->flags & AVFMT_GLOBALHEADER) {
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    // Opening takes out the options it recognises and leaves the rest in the dictionary, which is
    // therefore freed on success and failure alike.
    result = avcodec_open2(encoder, codec, &codecOptions);
    av_dict_free(&codecOptions);
    if (result < 0) {
        return RenderError::writing(result, std::string("Cannot start the ") + codec->name + " encoder");
    }
    // Encoders with a fixed frame length report it only once opened. Those that accept any length,
    // or report 0, get chunks of 4096 frames.
    m_frameSize = (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || encoder->frame_size <= 0
                      ? pcmChunkFrames
                      : encoder->frame_size;
    // Twice the frame size is only a starting capacity; av_audio_fifo_write enlarges the FIFO when
    // a larger block arrives.
    m_fifo.reset(av_audio_fifo_alloc(encoder->sample_fmt, encoder->ch_layout.nb_channels, 2 * m_frameSize));
    if (!m_fifo) {
        return RenderError::writing(AVERROR(ENOMEM), "Cannot set up " + path);
    }

    const AVStream* sourceAudio = source.audioStream();
    // Must follow avcodec_open2, which fills in the setup data that the muxer needs in the
    // stream's parameters.
    result = avcodec_parameters_from_context(m_audio->codecpar, encoder);
    if (result < 0) {
        return RenderError::writing(result, "Cannot set up " + path);
    }
    m_audio->time_base = encoder->time_base;
    m_audio->disposition = sourceAudio->disposition;
    // Ogg keeps a file's tags on its stream; elsewhere a stream's tags are the container's own
    // (a handler name), which a Vorbis comment header would carry as if they were the file's.
    const bool oggSource = std::strcmp(source.format()->iformat->name, "ogg") == 0;
    const bool commentsOnTheStream = renderSpec.container == RenderContainer::opus;
    // True when both sides are Ogg or neither is. Ogg to Opus copies file tags from stream to
    // stream, and MP3 to WAV copies stream tags to a stream. MP3 to Opus skips them, and Ogg to
    // MP3 sends them to the container's metadata further down instead.
    if (commentsOnTheStream == oggSource) {
        RenderTags::copy(sourceAudio->metadata, &m_audio->metadata);
    }
    // The stream's encoder tag names this encoder, as ffmpeg writes it.
    av_dict_set(&m_audio->metadata, "encoder", (std::string(LIBAVCODEC_IDENT " ") + codec->name).c_str(), 0);

    // A cover the caller did not ask for counts as absent, so it is not reported as dropped
    // either.
    const AVStream* sourceCover = renderSpec.copyCover ? source.coverStream() : nullptr;
    if (sourceCover && takesCoverStream(renderSpec.container)) {
        m_cover = avformat_new_stream(m_output, nullptr);
        if (!m_cover) {
            return RenderError::writing(AVERROR(ENOMEM), "Cannot set up " + path);
        }
        if (renderSpec.container == RenderContainer::mka) {
            if (auto error = setUpAttachment(*sourceCover)) {
                return error;
            }
        } else {
            result = avcodec_parameters_copy(m_cover->codecpar, sourceCover->codecpar);
            if (result < 0) {
                return RenderError::writing(result, "Cannot copy the cover into " + path);
            }
            // The muxer picks its own tag for the codec, as stream copy does.
            m_cover->codecpar->codec_tag = 0;
            m_cover->time_base = sourceCover->time_base;
            m_cover->disposition = sourceCover->disposition;
            av_dict_copy(&m_cover->metadata, sourceCover->metadata, 0);
        }
    }
    if (commentsOnTheStream) {
        // The Ogg muxer writes the stream's tags as the Opus comment header, and cannot take a
        // picture stream: the cover goes in as a picture comment.
        RenderTags::copy(source.format()->metadata, &m_audio->metadata);
        if (sourceCover) {
            const std::string picture = RenderTags::pictureComment(*sourceCover);
            if (!picture.empty()) {
                av_dict_set(&m_audio->metadata, "METADATA_BLOCK_PICTURE", picture.c_str(), 0);
                m_coverComment = true;
            }
        }
    } else {
        RenderTags::copy(source.format()->metadata, &m_output->metadata);
        if (oggSource) {
            RenderTags::copy(sourceAudio->metadata, &m_output->metadata);
        }
    }
    // Set when a cover was wanted and found but had nowhere to go: the container takes no picture
    // stream, or no picture comment could be made for Opus.
    m_coverDropped = sourceCover && !m_cover && !m_coverComment;
    copyChapters(source.format(), m_output);

    // Created here, exclusively and never through a link: a render never writes over, nor later
    // removes, a file it did not make.
    m_descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (m_descriptor < 0) {
        return RenderError::writing(AVERROR(errno), "Cannot create " + path);
    }
    // Noted as soon as the file exists, so the flag is right even when one of the steps below
    // fails.
    m_createdFile = true;
    struct stat created {};
    if (::fstat(m_descriptor, &created) != 0) {
        return RenderError::writing(AVERROR(errno), "Cannot create " + path);
    }
    // Device and inode identify the file itself. They are read from the descriptor, so they belong
    // to the file created here even if the name has since come to mean another.
    m_device = created.st_dev;
    m_inode = created.st_ino;
    auto* buffer = static_cast<unsigned char*>(av_malloc(ioBufferBytes));
    // The callbacks receive the address of m_descriptor, not its value, so this object must not
    // move while the context is alive. The 1 opens the context for writing.
    m_output->pb = buffer ? avio_alloc_context(buffer, ioBufferBytes, 1, &m_descriptor, readDescriptor, writeDescriptor,
                                               seekDescriptor)
                          : nullptr;
    if (!m_output->pb) {
        // The context takes over the buffer only if its allocation succeeds; until then it has to
        // be freed here. Freeing null is harmless if the buffer itself was what failed.
        av_free(buffer);
        return RenderError::writing(AVERROR(ENOMEM), "Cannot create " + path);
    }
    AVDictionary* muxerOptions = nullptr;
    if (renderSpec.container == RenderContainer::aiff) {
        // An ID3 chunk holds the tags beyond the name, author and copyright chunks, and the cover.
        av_dict_set(&muxerOptions, "write_id3v2", "1", 0);
    }
    result = avformat_write_header(m_output, &muxerOptions);
    av_dict_free(&muxerOptions);
    if (result < 0) {
        return RenderError::writing(result, "Cannot write the header of " + path);
    }
    // Matroska's attachment went in with the header; elsewhere the picture is the stream's one packet.
    if (m_cover && m_cover->codecpar->codec_type != AVMEDIA_TYPE_ATTACHMENT) {
        // Takes a reference of its own, because writePicture changes the packet's stream index and
        // timestamps and then releases it, while the source keeps its picture. Packets may be
        // written only after the header.
        result = av_packet_ref(m_picture.get(), &sourceCover->attached_pic);
        if (result < 0) {
            return RenderError::writing(result, "Cannot copy the cover into " + path);
        }
        if (auto error = writePicture()) {
            return error;
        }
    }
    return std::nullopt;
}

// Matroska keeps a cover as an attachment, a named file beside the tracks; a picture packet would
// make it a video track of one frame, which readers take for a video.
std::optional<RenderError> AudioEncoderWriter::setUpAttachment(const AVStream& sourceCover)
{
    const AVPacket& picture = sourceCover.attached_pic;
    AVCodecParameters* parameters = m_cover->codecpar;
    parameters->codec_type = AVMEDIA_TYPE_ATTACHMENT;
    parameters->codec_id = sourceCover.codecpar->codec_id;
    // FFmpeg requires extradata to be followed by zeroed padding, since its readers may run past
    // the end; the size set below leaves the padding out.
    parameters->extradata = static_cast<std::uint8_t*>(av_mallocz(picture.size + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!parameters->extradata) {
        return RenderError::writing(AVERROR(ENOMEM), "Cannot copy the cover into " + m_path);
    }
    std::memcpy(parameters->extradata, picture.data, static_cast<size_t>(picture.size));
    parameters->extradata_size = picture.size;
    av_dict_copy(&m_cover->metadata, sourceCover.metadata, 0);
    // An attachment must have a name and a type.
    if (!av_dict_get(m_cover->metadata, "filename", nullptr, 0)) {
        av_dict_set(&m_cover->metadata, "filename", "cover", 0);
    }
    if (!av_dict_get(m_cover->metadata, "mimetype", nullptr, 0)) {
        const char* type = sourceCover.codecpar->codec_id == AV_CODEC_ID_PNG ? "image/png" : "image/jpeg";
        av_dict_set(&m_cover->metadata, "mimetype", type, 0);
    }
    return std::nullopt;
}

// Writes the cover as the single packet of its stream, at time 0 and ahead of the audio. The index
// must be set anew because the packet still carries the source file's stream number.
std::optional<RenderError> AudioEncoderWriter::writePicture()
{
    AVPacket* picture = m_picture.get();
    picture->stream_index = m_cover->index;
    picture->pts = 0;
    picture->dts = 0;
    const int result = av_write_frame(m_output, picture);
    // av_write_frame does not take over the caller's reference, so it is dropped here whether or
    // not the write succeeded.
    av_packet_unref(picture);
    if (result < 0) {
        return RenderError::writing(result, "Cannot write the cover into " + m_path);
    }
    return std::nullopt;
}

// Queues samples and encodes as many full frames as they make up. The data must already have the
// encoder's sample format, rate and layout, since nothing is converted here. Blocks may have any
// length: with a frame size of 1024, a block of 2500 frames encodes two and leaves 452 queued for
// the next call or for finish.
std::optional<RenderError> AudioEncoderWriter::write(const std::uint8_t* const* data, int sampleFrames)
{
    if (sampleFrames <= 0) {
        return std::nullopt;
    }
    // The FIFO's API takes non-const planes but only reads them.
    const int written =
        av_audio_fifo_write(m_fifo.get(), const_cast<void**>(reinterpret_cast<const void* const*>(data)), sampleFrames);
    if (written < sampleFrames) {
        return RenderError::writing(written < 0 ? written : AVERROR(ENOMEM), "Cannot encode into " + m_path);
    }
    while (av_audio_fifo_size(m_fifo.get()) >= m_frameSize) {
        if (auto error = encodeQueued(m_frameSize)) {
            return error;
        }
    }
    return std::nullopt;
}

// Moves the given number of frames from the FIFO into the encoder and writes out the packets that
// result. The FIFO must hold at least that many. A count below the encoder's fixed frame size is
// acceptable only for the last frame of the stream, which is why only finish passes one.
std::optional<RenderError> AudioEncoderWriter::encodeQueued(int sampleFrames)
{
    AVFrame* frame = m_frame.get();
    // The encoder may still hold a reference to the previous frame's samples, so each round lets
    // go of them and allocates a new buffer. Unreferencing also resets the fields, hence the
    // format, rate and layout are set every time.
    av_frame_unref(frame);
    frame->nb_samples = sampleFrames;
    frame->format = m_encoder->sample_fmt;
    frame->sample_rate = m_encoder->sample_rate;
    int result = av_channel_layout_copy(&frame->ch_layout, &m_encoder->ch_layout);
    if (result >= 0) {
        result = av_frame_get_buffer(frame, 0);
    }
    if (result < 0) {
        return RenderError::writing(result, "Cannot encode into " + m_path);
    }
    av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(frame->data), sampleFrames);
    // The timestamp is the number of frames sent before this one: 0, 1024, 2048 and so on for a
    // frame size of 1024.
    frame->pts = m_nextPts;
    m_nextPts += sampleFrames;
    result = avcodec_send_frame(m_encoder.get(), frame);
    if (result < 0) {
        return RenderError::writing(result, "Cannot encode into " + m_path);
    }
    // Emptying the encoder after every frame means the next avcodec_send_frame is not turned away
    // with EAGAIN.
    return drainPackets();
}

// Writes every packet the encoder has ready. EAGAIN means it wants more input and AVERROR_EOF that
// it has been flushed; both are the normal end of the loop. One frame may yield no packet or
// several, as encoders can hold samples back.
std::optional<RenderError> AudioEncoderWriter::drainPackets()
{
    AVPacket* packet = m_packet.get();
    for (;;) {
        int result = avcodec_receive_packet(m_encoder.get(), packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
            return std::nullopt;
        }
        if (result < 0) {
            return RenderError::writing(result, "Cannot encode into " + m_path);
        }
        packet->stream_index = m_audio->index;
        // The muxer may have replaced the stream's time base while writing the header. With
        // milliseconds, for instance, a timestamp of 48000 at 1/48000 becomes 1000.
        av_packet_rescale_ts(packet, m_encoder->time_base, m_audio->time_base);
        result = av_write_frame(m_output, packet);
        av_packet_unref(packet);
        if (result < 0) {
            return RenderError::writing(result, "Cannot write " + m_path);
        }
    }
}

// Completes the file; call it once, after the last write, as the encoder accepts no samples
// afterwards. A successful return means the trailer is written and neither flushing nor closing
// reported an error. The format context itself stays until abandon.
std::optional<RenderError> AudioEncoderWriter::finish()
{
    const int rest = av_audio_fifo_size(m_fifo.get());
    if (rest > 0) {
        if (auto error = encodeQueued(rest)) {
            return error;
        }
    }
    // A null frame tells the encoder that the input has ended, so the following drain also yields
    // the packets it was holding back.
    int result = avcodec_send_frame(m_encoder.get(), nullptr);
    if (result < 0) {
        return RenderError::writing(result, "Cannot encode into " + m_path);
    }
    if (auto error = drainPackets()) {
        return error;
    }
    result = av_write_trailer(m_output);
    if (result < 0) {
        return RenderError::writing(result, "Cannot finish " + m_path);
    }
    // A write that failed in the buffer shows only here, before the file is closed.
    avio_flush(m_output->pb);
    // The context remembers a failed write in this field. It has to be read before closeOutput
    // frees the context, and it takes precedence over an error from closing.
    result = m_output->pb->error;
    const int closed = closeOutput();
    if (result >= 0) {
        result = closed;
    }
    if (result < 0) {
        return RenderError::writing(result, "Cannot write " + m_path);
    }
    return std::nullopt;
}

// Frees the AVIO context and closes the descriptor, returning 0 or the error from close. Nothing
// is flushed here, so bytes still buffered are lost unless finish has flushed them. Calling it
// again does nothing, as both the context pointer and the descriptor are reset.
int AudioEncoderWriter::closeOutput()
{
    if (m_output && m_output->pb) {
        // The buffer is taken from the context rather than from the pointer allocated in open,
        // because libavformat may have replaced it. avio_context_free does not free it.
        av_freep(&m_output->pb->buffer);
        avio_context_free(&m_output->pb);
    }
    int result = 0;
    // An interrupted close is not repeated: the descriptor may already be released, and its number
    // could by then belong to another file.
    if (m_descriptor >= 0) {
        // A network file system may report a failed write only at close.
        if (::close(m_descriptor) != 0 && errno != EINTR) {
            result = AVERROR(errno);
        }
        m_descriptor = -1;
    }
    return result;
}

// Releases the output without completing it, and does no harm after finish or when called twice.
// The AVIO context must go first, since it is reached through m_output and avformat_free_context
// does not close it. The file on disk is left where it is.
void AudioEncoderWriter::abandon()
{
    closeOutput();
    if (m_output) {
        avformat_free_context(m_output);
        m_output = nullptr;
    }
}
