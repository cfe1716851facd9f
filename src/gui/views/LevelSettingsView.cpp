#include "LevelSettingsView.h"

#include "SettingsPanelParts.h"

#include "controller/MainViewModel.h"
#include "model/EngineLimits.h"
#include "text/L.h"
#include "theme/SVDropdown.h"
#include "theme/SVNumberField.h"
#include "theme/SVSectionLabel.h"
#include "theme/SVTheme.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace SettingsPanelParts;

namespace {

// The shown target: the custom value for the custom preset (or one without a
// target of its own), the preset's target otherwise.
double shownTarget(const ProcessingSettings& settings)
{
    return settings.effectiveTargetLUFS();
}

QHBoxLayout* numberRow(SVNumberField* field, QLabel* unitLabel)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(field);
    row->addWidget(unitLabel);
    row->addStretch(1);
    return row;
}

SVNumberField* numberField(const QString& objectName, double minimum, double maximum, QWidget* parent)
{
    auto* field = new SVNumberField(minimum, maximum, parent);
    field->setObjectName(objectName);
    field->setFont(SVTheme::monoFont(16));
    // Wide enough for "-70.0" and a little more, so the unit stays close.
    field->setFixedWidth(QFontMetrics(field->font()).horizontalAdvance(QStringLiteral("-00.00")) + 6);
    return field;
}

void setFieldColor(QWidget* field, const QColor& color)
{
    QPalette colours = field->palette();
    colours.setColor(QPalette::Text, color);
    colours.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(colours);
}

} // namespace

LevelSettingsView::LevelSettingsView(MainViewModel* viewModel, QWidget* parent)
    : SVCard(parent)
    , m_viewModel(viewModel)
    , m_normalize(checkBox(QStringLiteral("normalizeCheckBox"), L::normalizeLoudness(), this))
    , m_controls(new QWidget(this))
    , m_dimming(new QGraphicsOpacityEffect(m_controls))
    , m_preset(new SVDropdown(m_controls))
    , m_target(numberField(QStringLiteral("targetField"), EngineLimits::minTargetLUFS, EngineLimits::maxTargetLUFS,
                           m_controls))
    , m_truePeak(numberField(QStringLiteral("truePeakField"), EngineLimits::minCeilingDBTP,
                             EngineLimits::maxCeilingDBTP, m_controls))
{
    setObjectName(QStringLiteral("levelSettings"));
    contentLayout()->addWidget(new SVSectionLabel(pick(u"Level", u"Уровень"), this));
    contentLayout()->addWidget(m_normalize);

    m_controls->setObjectName(QStringLiteral("levelControls"));
    m_controls->setGraphicsEffect(m_dimming);
    auto* controls = new QVBoxLayout(m_controls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(12);

    m_preset->setObjectName(QStringLiteral("presetDropdown"));
    m_preset->setLabelColor(SVTheme::gold());
    SVChoices presets;
    const QList<LoudnessPreset>& builtIn = LoudnessPreset::builtIn();
    for (int index = 0; index < builtIn.size(); ++index) {
        presets.append({index, builtIn.at(index).localizedDisplayLabel()});
    }
    m_preset->setOptions(presets);
    controls->addLayout(fieldGroup(caption(pick(u"Preset", u"Пресет"), m_controls), m_preset));
    controls->addLayout(fieldGroup(caption(pick(u"Target Loudness", u"Целевая громкость"), m_controls),
                                   numberRow(m_target, unit(QStringLiteral("LUFS"), m_controls))));
    setFieldColor(m_truePeak, SVTheme::text());
    controls->addLayout(fieldGroup(caption(L::truePeakCeiling(), m_controls),
                                   numberRow(m_truePeak, unit(QStringLiteral("dBTP"), m_controls))));
    contentLayout()->addWidget(m_controls);

    connect(m_normalize, &QCheckBox::clicked, this, [this](bool checked) {
        ProcessingSettings settings = m_viewModel->settings();
        settings.normalizeLoudness = checked;
        m_viewModel->setSettings(settings);
    });
    connect(m_preset, &SVDropdown::selectionEdited, this, [this](int index) {
        ProcessingSettings settings = m_viewModel->settings();
        settings.selectedPreset = LoudnessPreset::builtIn().value(index, settings.selectedPreset);
        m_viewModel->setSettings(settings);
    });
    // Writing the target always stores the custom value; the preset is left alone.
    connect(m_target, &SVNumberField::valueCommitted, this, [this](double value) {
        ProcessingSettings settings = m_viewModel->settings();
        settings.customTargetLUFS = value;
        m_viewModel->setSettings(settings);
    });
    connect(m_truePeak, &SVNumberField::valueCommitted, this, [this](double value) {
        ProcessingSettings settings = m_viewModel->settings();
        settings.truePeakCeiling = value;
        m_viewModel->setSettings(settings);
    });
    connect(viewModel, &MainViewModel::settingsChanged, this, &LevelSettingsView::refresh);
    refresh();
}

void LevelSettingsView::refresh()
{
    const ProcessingSettings& settings = m_viewModel->settings();
    m_normalize->setChecked(settings.normalizeLoudness);
    m_controls->setEnabled(settings.normalizeLoudness);
    m_dimming->setOpacity(0.4);
    m_dimming->setEnabled(!settings.normalizeLoudness);

    m_preset->setSelection(static_cast<int>(LoudnessPreset::builtIn().indexOf(settings.selectedPreset)));
    const bool custom = settings.selectedPreset.isCustom;
    m_target->setReadOnly(!custom);
    m_target->setFocusPolicy(custom ? Qt::StrongFocus : Qt::NoFocus);
    setFieldColor(m_target, custom ? SVTheme::text() : SVTheme::disabled());
    // Leave a field alone while its own edit is being typed.
    if (!m_target->hasFocus() || m_target->value() != shownTarget(settings)) {
        m_target->setValue(shownTarget(settings));
    }
    if (!m_truePeak->hasFocus() || m_truePeak->value() != settings.truePeakCeiling) {
        m_truePeak->setValue(settings.truePeakCeiling);
    }
}
