#include "FormatSettingsView.h"

#include "SettingsPanelParts.h"

#include "controller/BatchController.h"
#include "files/FilePaths.h"
#include "loudness/LoudnessAnalysisService.h"
#include "loudness/OutputEncoding.h"
#include "text/L.h"
#include "theme/controls/SVDropdown.h"
#include "theme/controls/SVSectionLabel.h"
#include "theme/controls/SVSegmentedControl.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

using namespace SettingsPanelParts;

FormatSettingsView::FormatSettingsView(BatchController* controller, QWidget* parent)
    : SVCard(parent)
    , m_controller(controller)
    , m_format(new SVDropdown(this))
    , m_audioTracksGroup(new QWidget(this))
    , m_audioTracks(new SVSegmentedControl(m_audioTracksGroup))
    , m_bitDepthGroup(new QWidget(this))
    , m_bitDepth(new SVSegmentedControl(m_bitDepthGroup))
    , m_sampleRate(new SVSegmentedControl(this))
    , m_dualMono(checkBox(QStringLiteral("dualMonoCheckBox"), L::dualMono(), this))
    , m_opusNote(caption(pick(u"Opus is always 48 kHz", u"Opus всегда 48 кГц"), this))
    , m_acceptDamaged(checkBox(QStringLiteral("acceptDamagedCheckBox"), L::acceptDamaged(), this))
{
    setObjectName(QStringLiteral("formatSettings"));
    contentLayout()->addWidget(new SVSectionLabel(pick(u"Format", u"Формат"), this));

    m_format->setObjectName(QStringLiteral("outputFormatDropdown"));
    SVChoices formats;
    for (OutputFormatMode mode : OutputFormatModes::allCases()) {
        formats.append({static_cast<int>(mode), OutputFormatModes::label(mode)});
    }
    m_format->setOptions(formats);
    contentLayout()->addLayout(fieldGroup(caption(pick(u"Output Format", u"Формат вывода"), this), m_format));

    // Beside the format it depends on: a video written to audio files, its first track or each.
    m_audioTracksGroup->setObjectName(QStringLiteral("audioTracksGroup"));
    m_audioTracks->setObjectName(QStringLiteral("audioTracksControl"));
    m_audioTracks->setOptions({{0, L::firstAudioTrack()}, {1, L::everyAudioTrack()}});
    m_audioTracksGroup->setLayout(fieldGroup(caption(L::audioOfVideoFiles(), m_audioTracksGroup), m_audioTracks));
    contentLayout()->addWidget(m_audioTracksGroup);

    m_bitDepthGroup->setObjectName(QStringLiteral("bitDepthGroup"));
    m_bitDepth->setObjectName(QStringLiteral("bitDepthControl"));
    SVChoices depths;
    for (OutputBitDepth depth : OutputBitDepths::allCases()) {
        depths.append({OutputBitDepths::rawValue(depth), OutputBitDepths::label(depth)});
    }
    m_bitDepth->setOptions(depths);
    auto* bitDepthLayout = fieldGroup(caption(pick(u"Bit Depth", u"Битность"), m_bitDepthGroup), m_bitDepth);
    m_bitDepthGroup->setLayout(bitDepthLayout);
    contentLayout()->addWidget(m_bitDepthGroup);

    m_sampleRate->setObjectName(QStringLiteral("sampleRateControl"));
    SVChoices rates;
    for (SampleRateMode mode : SampleRateModes::allCases()) {
        rates.append({static_cast<int>(mode), SampleRateModes::label(mode)});
    }
    m_sampleRate->setOptions(rates);
    contentLayout()->addLayout(fieldGroup(caption(pick(u"Sample Rate", u"Частота дискретизации"), this), m_sampleRate));
    m_opusNote->setObjectName(QStringLiteral("opusRateNote"));
    m_opusNote->setWordWrap(true);
    contentLayout()->addWidget(m_opusNote);
    // How a mono file is heard decides its measured loudness (+3 dB on two speakers).
    m_dualMono->setToolTip(L::dualMonoTip());
    contentLayout()->addWidget(m_dualMono);
    // Here rather than under Level, the tallest panel: a conversion meets damaged files too.
    m_acceptDamaged->setToolTip(L::acceptDamagedHint());
    contentLayout()->addWidget(m_acceptDamaged);

    connect(m_format, &SVDropdown::selectionEdited, this, [this](int value) {
        ProcessingSettings settings = m_controller->settings();
        settings.outputFormatMode = static_cast<OutputFormatMode>(value);
        m_controller->setSettings(settings);
    });
    connect(m_audioTracks, &SVSegmentedControl::selectionEdited, this, [this](int value) {
        ProcessingSettings settings = m_controller->settings();
        settings.everyAudioTrack = value == 1;
        m_controller->setSettings(settings);
    });
    connect(m_bitDepth, &SVSegmentedControl::selectionEdited, this, [this](int value) {
        ProcessingSettings settings = m_controller->settings();
        settings.bitDepth = OutputBitDepths::fromRawValue(value).value_or(settings.bitDepth);
        m_controller->setSettings(settings);
    });
    connect(m_sampleRate, &SVSegmentedControl::selectionEdited, this, [this](int value) {
        ProcessingSettings settings = m_controller->settings();
        settings.sampleRateMode = static_cast<SampleRateMode>(value);
        m_controller->setSettings(settings);
    });
    connect(m_dualMono, &QCheckBox::clicked, this, [this](bool checked) {
        ProcessingSettings settings = m_controller->settings();
        settings.dualMono = checked;
        m_controller->setSettings(settings);
    });
    connect(m_acceptDamaged, &QCheckBox::clicked, this, [this](bool checked) {
        ProcessingSettings settings = m_controller->settings();
        settings.acceptDamaged = checked;
        m_controller->setSettings(settings);
    });
    connect(controller, &BatchController::settingsChanged, this, &FormatSettingsView::refresh);
    // Kept formats follow the queue: an Opus or Ogg source stays Opus.
    connect(controller, &BatchController::queueChanged, this, &FormatSettingsView::refresh);
    refresh();
}

QList<QWidget*> FormatSettingsView::focusChain() const
{
    return {m_format, m_audioTracks, m_bitDepth, m_sampleRate, m_dualMono, m_acceptDamaged};
}

void FormatSettingsView::refresh()
{
    const ProcessingSettings& settings = m_controller->settings();
    m_format->setSelection(static_cast<int>(settings.outputFormatMode));
    m_dualMono->setChecked(settings.dualMono);
    m_acceptDamaged->setChecked(settings.acceptDamaged);
    // It changes only how loud a file measures.
    m_dualMono->setEnabled(settings.normalizeLoudness);
    // MP3 has no bit depth; the stored choice stays for the other formats.
    const OutputFormatMode mode = settings.outputFormatMode;
    m_bitDepthGroup->setVisible(mode != OutputFormatMode::mp3 && mode != OutputFormatMode::m4a &&
                                mode != OutputFormatMode::opus);
    m_bitDepth->setSelection(OutputBitDepths::rawValue(settings.bitDepth));
    m_sampleRate->setSelection(static_cast<int>(settings.sampleRateMode));
    m_opusNote->setVisible(mayWriteOpus());
    m_audioTracks->setSelection(settings.everyAudioTrack ? 1 : 0);
    m_audioTracksGroup->setVisible(writesVideoAsAudio());
}

bool FormatSettingsView::writesVideoAsAudio() const
{
    if (m_controller->settings().outputFormatMode == OutputFormatMode::keepOriginal) {
        return false;
    }
    const auto& queue = m_controller->queue();
    return std::any_of(queue.begin(), queue.end(),
                       [](const AudioFileItem& item) { return LoudnessAnalysisService::isVideo(item.sourceURL); });
}

bool FormatSettingsView::mayWriteOpus() const
{
    const ProcessingSettings& settings = m_controller->settings();
    if (settings.outputFormatMode == OutputFormatMode::opus) {
        return true;
    }
    if (settings.outputFormatMode != OutputFormatMode::keepOriginal) {
        return false;
    }
    // Matroska audio is Opus for a lossy source.
    const auto& queue = m_controller->queue();
    return std::any_of(queue.begin(), queue.end(), [&](const AudioFileItem& item) {
        const QString extension =
            OutputEncoding::resolve(item.sourceFormat, settings.outputFormatMode, settings.bitDepth,
                                    FilePaths::extension(item.sourceURL.fileName()))
                .fileExtension;
        return extension == QLatin1String("opus") || extension == QLatin1String("mka");
    });
}
