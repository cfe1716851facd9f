#pragma once

#include "libav/LibavHandles.h"
#include "render/AudioTrackEncoder.h"
#include "render/OutputFile.h"
#include "render/RenderError.h"
#include "render/RenderSpec.h"

#include <cstdint>
#include <optional>
#include <string>

class SourceReader;

// Encodes and muxes one output file with the codecs and options of the ffmpeg commands it
// replaces, the source's metadata mapped as ffmpeg maps it by default, and the cover copied.
class AudioEncoderWriter {
public:
    AudioEncoderWriter() = default;
    ~AudioEncoderWriter();
    AudioEncoderWriter(const AudioEncoderWriter&) = delete;
    AudioEncoderWriter& operator=(const AudioEncoderWriter&) = delete;

    // Sets up the encoder, creates the file and writes its header (and the cover).
    std::optional<RenderError> open(const std::string& path, const RenderSpec& renderSpec, int sampleRate,
                                    const AVChannelLayout& sourceLayout, const SourceReader& source);

    // What write() takes: interleaved S16 or S32 for PCM and FLAC, float for the lossy codecs.
    AVSampleFormat sampleFormat() const { return m_track.context()->sample_fmt; }
    const AVChannelLayout& channelLayout() const { return m_track.context()->ch_layout; }
    // 16 or 24 for PCM and FLAC, 0 for the lossy codecs.
    int bitsPerSample() const;

    // Queues samples and encodes every whole encoder frame.
    std::optional<RenderError> write(const std::uint8_t* const* data, int sampleFrames);
    // Encodes the last, shorter frame, drains the encoder, writes the trailer and closes the file.
    std::optional<RenderError> finish();
    // Closes the file as it is, after a failure; the caller removes it.
    void abandon();

    // Whether open() created the file (which a failed render must remove).
    bool createdFile() const { return m_file.created(); }
    // The created file's identity.
    std::uint64_t device() const { return m_file.device(); }
    std::uint64_t inode() const { return m_file.inode(); }
    std::int64_t sampleFrames() const { return m_track.sampleFrames(); }
    bool coverCopied() const { return m_cover != nullptr || m_coverComment; }
    // The source had a cover the renderSpec asked for, and the container holds none.
    bool coverDropped() const { return m_coverDropped; }

private:
    std::optional<RenderError> writePacket(AVPacket* packet);
    std::optional<RenderError> writePicture();
    // Frees the I/O context and closes the descriptor; a libav error code, or 0.
    int closeOutput();

    std::string m_path;
    OutputFormatHandle m_output;
    AudioTrackEncoder m_track;
    // The cover's packet until it is written.
    PacketHandle m_picture;
    AVStream* m_audio = nullptr;
    AVStream* m_cover = nullptr;
    OutputFile m_file;
    bool m_coverComment = false;
    bool m_coverDropped = false;
};
