/*
 * Gives one interface to the loudness fields of several containers, whose tags differ in naming,
 * case and storage. LoudnessTagFields::open picks a TagLib file class from the extension, or from
 * the codec inside an Ogg file, and hands the file to the matching adapter. Each adapter owns its
 * TagLib file and edits the tags in memory; nothing reaches the disk until save is called. Names
 * are compared in upper case, and text crosses the TagLib boundary as UTF-8 in both directions.
 */
#include "tag/LoudnessTagFields.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <taglib/aifffile.h>
#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

namespace {

// The lambda takes unsigned char because std::toupper is undefined for negative values, which the
// bytes of UTF-8 text can be where char is signed.
std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Reads the text as UTF-8; plain is the way back, so a value survives the round trip.
TagLib::String tagString(const std::string& text)
{
    return TagLib::String(text, TagLib::String::UTF8);
}

std::string plain(const TagLib::String& text)
{
    return text.to8Bit(true);
}

// compare stops at the end of a shorter text, which then counts as different, so no length check
// is needed.
bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The names of other schemes, among a file's field names.
std::vector<std::string> otherSchemes(const std::vector<std::string>& names, bool r128IsOther)
{
    // Matching is done on an upper case key, but the name is returned as the file spells it.
    // r128IsOther is false where R128_ fields are the file's own scheme.
    std::vector<std::string> found;
    for (const std::string& name : names) {
        const std::string key = upper(name);
        if (key == "ITUNNORM" || startsWith(key, "MP3GAIN_") || (r128IsOther && startsWith(key, "R128_"))) {
            found.push_back(name);
        }
    }
    return found;
}

// Vorbis comments: FLAC, Ogg Vorbis, Opus. TagLib keeps their names upper case.
class XiphFields : public LoudnessTagFields {
public:
    // The comment belongs to the file object, so the raw pointer is good for as long as m_file
    // lives.
    XiphFields(std::unique_ptr<TagLib::File> file, TagLib::Ogg::XiphComment* comment, LoudnessTagScheme scheme)
        : m_file(std::move(file))
        , m_comment(comment)
        , m_scheme(scheme)
    {
    }
    LoudnessTagScheme scheme() const override { return m_scheme; }
    std::optional<std::string> field(const std::string& name) const override
    {
        const auto& map = m_comment->fieldListMap();
        const auto found = map.find(tagString(upper(name)));
        if (found == map.end() || found->second.isEmpty()) {
            return std::nullopt;
        }
        // A Vorbis comment may repeat a field; the first value is the one reported.
        return plain(found->second.front());
    }
    void setField(const std::string& name, const std::string& value) override
    {
        // The last argument replaces the values already stored under this name instead of adding
        // one more.
        m_comment->addField(tagString(upper(name)), tagString(value), true);
    }
    void removeField(const std::string& name) override { m_comment->removeFields(tagString(upper(name))); }
    std::vector<std::string> fieldNames() const override
    {
        std::vector<std::string> names;
        for (const auto& [key, values] : m_comment->fieldListMap()) {
            names.push_back(plain(key));
        }
        return names;
    }
    std::vector<std::string> otherLoudnessTags() const override
    {
        // In an Opus file the R128_ fields are the file's own, so they are listed only when the
        // scheme is ReplayGain.
        return otherSchemes(fieldNames(), m_scheme == LoudnessTagScheme::replayGain);
    }
    bool save() override { return m_file->save(); }

private:
    std::unique_ptr<TagLib::File> m_file;
    TagLib::Ogg::XiphComment* m_comment;
    LoudnessTagScheme m_scheme;
};

// ID3v2 TXXX frames: MP3, and the ID3 chunk of WAV and AIFF. A file's ID3v2.3 stays 2.3.
class ID3v2Fields : public LoudnessTagFields {
public:
    ID3v2Fields(std::unique_ptr<TagLib::File> file, TagLib::ID3v2::Tag* tag, bool hadTag)
        : m_file(std::move(file))
        , m_tag(tag)
    {
        // The header of a tag TagLib has just created tells nothing about the file, so its version
        // counts only if the file came with a tag. A 2.3 tag is saved as 2.3, and the rest, 2.2
        // included, as 2.4.
        m_version = hadTag && tag->header()->majorVersion() == 3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4;
    }
    std::optional<std::string> field(const std::string& name) const override
    {
        // TXXX frames share one frame ID and are told apart by their description, so the lookup
        // walks the list and takes the first match.
        for (TagLib::ID3v2::Frame* frame : m_tag->frameList("TXXX")) {
            auto* text = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame);
            if (text && upper(plain(text->description())) == upper(name)) {
                const TagLib::StringList fields = text->fieldList();
                // The first field is the description itself.
                return fields.size() > 1 ? plain(fields[1]) : std::string();
            }
        }
        return std::nullopt;
    }
    void setField(const std::string& name, const std::string& value) override
    {
        // addFrame appends without looking for a frame of the same description, so the old ones
        // have to go first or the field would appear twice.
        removeField(name);
        auto* frame = new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String::UTF8);
        frame->setDescription(tagString(name));
        frame->setText(tagString(value));
        // The tag takes ownership of the frame, which is why it is not deleted here.
        m_tag->addFrame(frame);
    }
    void removeField(const std::string& name) override
    {
        // This is a copy of the list, not a reference: removeFrame changes the tag's own list
        // while the loop runs. Its second argument also deletes the frame, so a removed frame must
        // not be touched again.
        const TagLib::ID3v2::FrameList frames = m_tag->frameList("TXXX");
        for (TagLib::ID3v2::Frame* frame : frames) {
            auto* text = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame);
            if (text && upper(plain(text->description())) == upper(name)) {
                m_tag->removeFrame(frame, true);
            }
        }
    }
    std::vector<std::string> fieldNames() const override
    {
        std::vector<std::string> names;
        for (TagLib::ID3v2::Frame* frame : m_tag->frameList("TXXX")) {
            if (auto* text = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame)) {
                names.push_back(plain(text->description()));
            }
        }
        return names;
    }
    std::vector<std::string> otherLoudnessTags() const override
    {
        // fieldNames covers TXXX frames alone, so comment frames, RVA2 and an MP3's APE tag are
        // searched separately below.
        std::vector<std::string> found = otherSchemes(fieldNames(), true);
        for (TagLib::ID3v2::Frame* frame : m_tag->frameList("COMM")) {
            auto* comment = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(frame);
            if (comment && upper(plain(comment->description())) == "ITUNNORM") {
                found.push_back("iTunNORM");
            }
        }
        if (!m_tag->frameList("RVA2").isEmpty()) {
            found.push_back("RVA2");
        }
        // An MP3 can carry an APE tag beside its ID3v2 tag. Its ReplayGain items are listed too,
        // because this class neither reads nor writes them; the "APE " prefix tells them from TXXX
        // names.
        if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(m_file.get()); mpeg && mpeg->hasAPETag()) {
            for (const auto& [key, item] : mpeg->APETag()->itemListMap()) {
                const std::string name = plain(key);
                if (startsWith(upper(name), "MP3GAIN_") || startsWith(upper(name), "REPLAYGAIN_")) {
                    found.push_back("APE " + name);
                }
            }
        }
        return found;
    }
    // The ID3v2 version can be given only through the save overloads of the concrete file classes,
    // so the file's type is recovered first. Calling the plain save would lose the choice held in
    // m_version.
    bool save() override
    {
        if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(m_file.get())) {
            // Only the ID3v2 tag is written; an ID3v1 or APE tag stays as it is.
            return mpeg->save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, m_version,
                              TagLib::File::DoNotDuplicate);
        }
        if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(m_file.get())) {
            // StripNone keeps tags that are not being written, and AllTags writes the INFO chunk
            // along with the ID3v2 one.
            return wav->save(TagLib::RIFF::WAV::File::AllTags, TagLib::File::StripNone, m_version);
        }
        if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(m_file.get())) {
            return aiff->save(m_version);
        }
        return false;
    }

private:
    std::unique_ptr<TagLib::File> m_file;
    TagLib::ID3v2::Tag* m_tag;
    TagLib::ID3v2::Version m_version = TagLib::ID3v2::v4;
};

// iTunes freeform atoms of MP4 audio, named in lower case as players expect.
class MP4Fields : public LoudnessTagFields {
public:
    explicit MP4Fields(std::unique_ptr<TagLib::MP4::File> file)
        : m_file(std::move(file))
    {
    }
    std::optional<std::string> field(const std::string& name) const override
    {
        for (const auto& [key, item] : m_file->tag()->itemMap()) {
            // The stored key holds the whole prefix, so the prefix is put before the name and both
            // sides are folded. An atom written in upper case by another program is found as well.
            if (upper(plain(key)) == upper(prefix + name)) {
                const TagLib::StringList values = item.toStringList();
                // An atom that exists without a text value gives an empty string, which differs
                // from the absent result of a missing atom.
                return values.isEmpty() ? std::string() : plain(values.front());
            }
        }
        return std::nullopt;
    }
    void setField(const std::string& name, const std::string& value) override
    {
        // setItem replaces just the exact key. Without this removal an atom stored as
        // REPLAYGAIN_TRACK_GAIN would stay beside the new replaygain_track_gain.
        removeField(name);
        m_file->tag()->setItem(tagString(prefix + lower(name)),
                               TagLib::MP4::Item(TagLib::StringList(tagString(value))));
    }
    void removeField(const std::string& name) override
    {
        // Keys are gathered first, since removing an item while iterating over the map would
        // invalidate the iteration.
        std::vector<TagLib::String> keys;
        for (const auto& [key, item] : m_file->tag()->itemMap()) {
            if (upper(plain(key)) == upper(prefix + name)) {
                keys.push_back(key);
            }
        }
        for (const TagLib::String& key : keys) {
            m_file->tag()->removeItem(key);
        }
    }
    std::vector<std::string> fieldNames() const override
    {
        std::vector<std::string> names;
        for (const auto& [key, item] : m_file->tag()->itemMap()) {
            const std::string name = plain(key);
            if (startsWith(upper(name), upper(prefix))) {
                // The cut goes by length, so it also works for a prefix stored in another case.
                names.push_back(name.substr(prefix.size()));
            }
        }
        return names;
    }
    bool save() override { return m_file->save(); }

private:
    static inline const std::string prefix = "----:com.apple.iTunes:";
    std::unique_ptr<TagLib::MP4::File> m_file;
};

// APEv2 items: WavPack.
class APEFields : public LoudnessTagFields {
public:
    APEFields(std::unique_ptr<TagLib::File> file, TagLib::APE::Tag* tag)
        : m_file(std::move(file))
        , m_tag(tag)
    {
    }
    std::optional<std::string> field(const std::string& name) const override
    {
        for (const auto& [key, item] : m_tag->itemListMap()) {
            if (upper(plain(key)) == upper(name)) {
                return plain(item.toString());
            }
        }
        return std::nullopt;
    }
    void setField(const std::string& name, const std::string& value) override
    {
        // Clears every spelling of the name, so that keys differing in case cannot leave two items
        // for one field.
        removeField(name);
        m_tag->addValue(tagString(name), tagString(value), true);
    }
    void removeField(const std::string& name) override
    {
        // As with MP4 atoms, the keys are copied out before the map is changed.
        std::vector<TagLib::String> keys;
        for (const auto& [key, item] : m_tag->itemListMap()) {
            if (upper(plain(key)) == upper(name)) {
                keys.push_back(key);
            }
        }
        for (const TagLib::String& key : keys) {
            m_tag->removeItem(key);
        }
    }
    std::vector<std::string> fieldNames() const override
    {
        std::vector<std::string> names;
        for (const auto& [key, item] : m_tag->itemListMap()) {
            names.push_back(plain(key));
        }
        return names;
    }
    bool save() override { return m_file->save(); }

private:
    std::unique_ptr<TagLib::File> m_file;
    TagLib::APE::Tag* m_tag;
};

// Returns the extension in lower case without its dot: "x/Song.FLAC" gives "flac". In "/a.b/song"
// the dot at 2 lies before the slash at 4 and so belongs to the folder, which gives an empty
// result.
std::string extensionOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    return lower(path.substr(dot + 1));
}

// An Ogg file's first packet names its codec.
std::string oggCodec(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    char head[64] = {};
    stream.read(head, sizeof head);
    // Just the bytes really read are searched. A first Ogg page with a single segment has a
    // 28-byte header, so the codec's signature starts well inside the 64 bytes.
    const std::string bytes(head, static_cast<std::size_t>(stream.gcount()));
    if (bytes.find("OpusHead") != std::string::npos) {
        return "opus";
    }
    // The leading byte 1 is the packet type of Vorbis's identification header.
    if (bytes.find("\x01vorbis") != std::string::npos) {
        return "vorbis";
    }
    return {};
}

// Returns null for a file TagLib cannot parse and also for one it could open only for reading, as
// the adapters are meant for writing too.
template <typename File> std::unique_ptr<File> openFile(const std::string& path)
{
    auto file = std::make_unique<File>(path.c_str(), true, TagLib::AudioProperties::Fast);
    if (!file->isValid() || file->readOnly()) {
        return nullptr;
    }
    return file;
}

} // namespace

// Serves the adapters that keep the base scheme, ReplayGain, for which R128_ fields are foreign.
std::vector<std::string> LoudnessTagFields::otherLoudnessTags() const
{
    return otherSchemes(fieldNames(), true);
}

std::unique_ptr<LoudnessTagFields> LoudnessTagFields::open(const std::string& path, OpenError& error)
{
    // Set in advance so that the plain null returns below report an unreadable file; only the two
    // unsupported cases change it. It holds this value after success as well, so look at it only
    // when the result is null.
    error = OpenError::unreadable;
    std::string kind = extensionOf(path);
    if (kind == "ogg" || kind == "oga" || kind == "opus") {
        // The codec replaces the extension here, so an Opus stream in a file named .ogg gets the
        // Opus branch and the R128 scheme.
        kind = oggCodec(path);
        if (kind.empty()) {
            error = OpenError::unsupportedFormat;
            return nullptr;
        }
    }
    if (kind == "flac") {
        auto file = openFile<TagLib::FLAC::File>(path);
        if (!file) {
            return nullptr;
        }
        // The flag creates a comment if the file has none. The pointer is fetched before the file
        // is moved into the adapter, since the local unique_ptr is empty afterwards; the file
        // object itself stays at its address.
        TagLib::Ogg::XiphComment* comment = file->xiphComment(true);
        return std::make_unique<XiphFields>(std::move(file), comment, LoudnessTagScheme::replayGain);
    }
    if (kind == "vorbis") {
        auto file = openFile<TagLib::Ogg::Vorbis::File>(path);
        if (!file) {
            return nullptr;
        }
        TagLib::Ogg::XiphComment* comment = file->tag();
        return std::make_unique<XiphFields>(std::move(file), comment, LoudnessTagScheme::replayGain);
    }
    if (kind == "opus") {
        auto file = openFile<TagLib::Ogg::Opus::File>(path);
        if (!file) {
            return nullptr;
        }
        TagLib::Ogg::XiphComment* comment = file->tag();
        return std::make_unique<XiphFields>(std::move(file), comment, LoudnessTagScheme::r128);
    }
    if (kind == "mp3") {
        auto file = openFile<TagLib::MPEG::File>(path);
        if (!file) {
            return nullptr;
        }
        // The create flag below yields a tag either way, so whether the file had one must be noted
        // separately for the choice of version.
        const bool had = file->hasID3v2Tag();
        TagLib::ID3v2::Tag* tag = file->ID3v2Tag(true);
        return std::make_unique<ID3v2Fields>(std::move(file), tag, had);
    }
    if (kind == "wav") {
        auto file = openFile<TagLib::RIFF::WAV::File>(path);
        if (!file) {
            return nullptr;
        }
        const bool had = file->hasID3v2Tag();
        // For WAV TagLib supplies a tag object even when the file has no ID3 chunk, so this
        // pointer alone does not show that one was read.
        TagLib::ID3v2::Tag* tag = file->ID3v2Tag();
        // A new ID3 chunk carries the INFO chunk's title and artist too, for players that read only one.
        if (!had && file->hasInfoTag()) {
            // The false argument fills empty fields only and overwrites none.
            TagLib::Tag::duplicate(file->InfoTag(), tag, false);
        }
        return std::make_unique<ID3v2Fields>(std::move(file), tag, had);
    }
    if (kind == "aif" || kind == "aiff" || kind == "aifc") {
        auto file = openFile<TagLib::RIFF::AIFF::File>(path);
        if (!file) {
            return nullptr;
        }
        const bool had = file->hasID3v2Tag();
        TagLib::ID3v2::Tag* tag = file->tag();
        return std::make_unique<ID3v2Fields>(std::move(file), tag, had);
    }
    if (kind == "m4a" || kind == "mp4" || kind == "m4b") {
        auto file = openFile<TagLib::MP4::File>(path);
        // MP4Fields uses tag() without checking it, so a file without one is turned away here.
        if (!file || !file->tag()) {
            return nullptr;
        }
        return std::make_unique<MP4Fields>(std::move(file));
    }
    if (kind == "wv") {
        auto file = openFile<TagLib::WavPack::File>(path);
        if (!file) {
            return nullptr;
        }
        TagLib::APE::Tag* tag = file->APETag(true);
        return std::make_unique<APEFields>(std::move(file), tag);
    }
    // Reached by extensions no branch above takes, among them an empty one.
    error = OpenError::unsupportedFormat;
    return nullptr;
}
