#include "model/LoudnessPreset.h"

#include "text/LanguageManager.h"

#include <array>

namespace {

struct PresetName {
    const char* id;
    const char16_t* english;
    const char16_t* russian;
};

constexpr std::array<PresetName, 7> presetNames{{
    {"theatre_ambience", u"Theatre Ambience", u"Театральная атмосфера"},
    {"active_ambience", u"Active Ambience", u"Активная атмосфера"},
    {"music_playback", u"Music / Playback", u"Музыка / Воспроизведение"},
    {"voice_dialogue", u"Voice / Dialogue", u"Голос / Диалог"},
    {"podcast", u"Podcast", u"Подкаст"},
    {"streaming", u"Streaming", u"Стриминг"},
    {"custom", u"Custom", u"Свой"},
}};

constexpr std::array<std::optional<double>, 7> presetTargets{-32.0, -29.0, -26.0, -23.0, -16.0, -14.0, std::nullopt};

} // namespace

const QList<LoudnessPreset>& LoudnessPreset::builtIn()
{
    static const QList<LoudnessPreset> presets = [] {
        QList<LoudnessPreset> list;
        for (std::size_t i = 0; i < presetNames.size(); ++i) {
            list.append(LoudnessPreset{QString::fromLatin1(presetNames[i].id),
                                       QString::fromUtf16(presetNames[i].english), presetTargets[i],
                                       !presetTargets[i].has_value()});
        }
        return list;
    }();
    return presets;
}

std::optional<LoudnessPreset> LoudnessPreset::withId(const QString& presetId)
{
    for (const LoudnessPreset& preset : builtIn()) {
        if (preset.id == presetId) {
            return preset;
        }
    }
    return std::nullopt;
}

QString LoudnessPreset::localizedName() const
{
    for (const PresetName& entry : presetNames) {
        if (id == QLatin1String(entry.id)) {
            return LanguageManager::pick(QString::fromUtf16(entry.english), QString::fromUtf16(entry.russian));
        }
    }
    return name;
}

QString LoudnessPreset::localizedDisplayLabel() const
{
    if (!targetLUFS) {
        return localizedName();
    }
    return localizedName() + u' ' + QString::asprintf("%.0f", *targetLUFS) + QStringLiteral(" LUFS");
}
