#include "render/RenderTags.h"

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/base64.h>
}

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t frontCoverType = 3;

bool startsWith(const char* key, const char* prefix)
{
    return av_strncasecmp(key, prefix, std::strlen(prefix)) == 0;
}

bool endsWith(const char* key, const char* suffix)
{
    const std::size_t length = std::strlen(key);
    const std::size_t tail = std::strlen(suffix);
    return length >= tail && av_strcasecmp(key + length - tail, suffix) == 0;
}

bool describesTheOldFile(const char* key)
{
    for (const char* old : {"creation_time", "company_name", "product_name", "product_version", "major_brand",
                            "minor_version", "compatible_brands", "metadata_block_picture"}) {
        if (av_strcasecmp(key, old) == 0) {
            return true;
        }
    }
    return false;
}

void appendBigEndian(std::vector<std::uint8_t>& block, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        block.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void appendText(std::vector<std::uint8_t>& block, const char* text)
{
    const std::size_t length = std::strlen(text);
    appendBigEndian(block, static_cast<std::uint32_t>(length));
    block.insert(block.end(), text, text + length);
}

const char* mimeTypeOf(AVCodecID codec)
{
    switch (codec) {
    case AV_CODEC_ID_MJPEG:
        return "image/jpeg";
    case AV_CODEC_ID_PNG:
        return "image/png";
    case AV_CODEC_ID_GIF:
        return "image/gif";
    case AV_CODEC_ID_BMP:
        return "image/bmp";
    case AV_CODEC_ID_WEBP:
        return "image/webp";
    case AV_CODEC_ID_TIFF:
        return "image/tiff";
    default:
        return nullptr;
    }
}

} // namespace

bool RenderTags::isLoudnessAdjustment(const char* key)
{
    return startsWith(key, "REPLAYGAIN_") || (startsWith(key, "R128_") && endsWith(key, "_GAIN")) ||
           av_strcasecmp(key, "iTunNORM") == 0;
}

void RenderTags::copy(const AVDictionary* from, AVDictionary** to)
{
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(from, "", entry, AV_DICT_IGNORE_SUFFIX))) {
        if (!isLoudnessAdjustment(entry->key) && !describesTheOldFile(entry->key)) {
            av_dict_set(to, entry->key, entry->value, AV_DICT_DONT_OVERWRITE);
        }
    }
}

std::string RenderTags::pictureComment(const AVStream& cover)
{
    const char* mime = mimeTypeOf(cover.codecpar->codec_id);
    const AVPacket& picture = cover.attached_pic;
    if (!mime || picture.size <= 0) {
        return {};
    }
    const AVDictionaryEntry* title = av_dict_get(cover.metadata, "title", nullptr, 0);
    std::vector<std::uint8_t> block;
    block.reserve(static_cast<std::size_t>(picture.size) + 64);
    appendBigEndian(block, frontCoverType);
    appendText(block, mime);
    appendText(block, title ? title->value : "");
    appendBigEndian(block, static_cast<std::uint32_t>(std::max(cover.codecpar->width, 0)));
    appendBigEndian(block, static_cast<std::uint32_t>(std::max(cover.codecpar->height, 0)));
    // Colour depth and palette size may be 0: unknown.
    appendBigEndian(block, 0);
    appendBigEndian(block, 0);
    appendBigEndian(block, static_cast<std::uint32_t>(picture.size));
    block.insert(block.end(), picture.data, picture.data + picture.size);

    std::string encoded(AV_BASE64_SIZE(block.size()), '\0');
    if (!av_base64_encode(encoded.data(), static_cast<int>(encoded.size()), block.data(),
                          static_cast<int>(block.size()))) {
        return {};
    }
    encoded.resize(std::strlen(encoded.c_str()));
    return encoded;
}

void RenderTags::copyChapters(const AVFormatContext* input, AVFormatContext* output)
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
        copy(source->metadata, &chapter->metadata);
        chapters[count++] = chapter;
    }
    output->chapters = chapters;
    output->nb_chapters = count;
}

bool RenderTags::coverAsAttachment(const AVStream& cover, AVStream* attachment)
{
    const AVPacket& picture = cover.attached_pic;
    AVCodecParameters* parameters = attachment->codecpar;
    parameters->codec_type = AVMEDIA_TYPE_ATTACHMENT;
    parameters->codec_id = cover.codecpar->codec_id;
    parameters->extradata = static_cast<std::uint8_t*>(av_mallocz(picture.size + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!parameters->extradata) {
        return false;
    }
    std::memcpy(parameters->extradata, picture.data, static_cast<size_t>(picture.size));
    parameters->extradata_size = picture.size;
    av_dict_copy(&attachment->metadata, cover.metadata, 0);
    // An attachment must have a name and a type.
    if (!av_dict_get(attachment->metadata, "filename", nullptr, 0)) {
        av_dict_set(&attachment->metadata, "filename", "cover", 0);
    }
    if (!av_dict_get(attachment->metadata, "mimetype", nullptr, 0)) {
        const char* type = cover.codecpar->codec_id == AV_CODEC_ID_PNG ? "image/png" : "image/jpeg";
        av_dict_set(&attachment->metadata, "mimetype", type, 0);
    }
    return true;
}
