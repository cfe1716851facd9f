#include "LevelSettingsView.h"

#include "SettingsPanelParts.h"

#include "controller/BatchController.h"
#include "model/DeliverySpec.h"
#include "model/EngineLimits.h"
#include "text/L.h"
#include "theme/controls/SVDropdown.h"
#include "theme/controls/SVLabel.h"
#include "theme/controls/SVNumberField.h"
#include "theme/controls/SVSectionLabel.h"
#include "theme/style/SVFocusRing.h"
#include "theme/style/SVTheme.h"
#include "window/WindowModel.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

using namespace SettingsPanelParts;

namespace {

// The Deliver-to menu's values: 0 none, 1 + the index of a built-in, then a loaded file's delivery target and the
// loader.
constexpr int noSpec = 0;
constexpr int fileSpec = 100;
constexpr int loadSpec = 101;

// The shown target: the custom value for the custom preset (or one without a
// target of its own), the preset's target otherwise.
double shownTarget(const ProcessingSettings& settings)
{
    return settings.effectiveTargetLUFS();
}

// The field and its unit, over the one-line range hint shown while the field holds an invalid value.
QVBoxLayout* numberRow(SVNumberField* field, const QString& unitText, QWidget* parent)
{
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(field);
    row->addWidget(unit(unitText, parent));
    row->addStretch(1);
    column->addLayout(row);
    QLabel* hint = SVLabel::make(L::allowedRange(field->minimum(), field->maximum(), unitText), SVTheme::font(11),
                                 SVTheme::warning(), parent, field->objectName() + QStringLiteral("Hint"));
    hint->setVisible(false);
    hint->setWordWrap(true);
    QObject::connect(field, &SVNumberField::invalidChanged, hint, &QLabel::setVisible);
    column->addWidget(hint);
    return column;
}

SVNumberField* numberField(const QString& objectName, double minimum, double maximum, QWidget* parent)
{
    auto* field = new SVNumberField(minimum, maximum, parent);
    field->setObjectName(objectName);
    field->setFont(SVTheme::monoFont(16));
    // Wide enough for "-70.0" and a little more, so the unit stays close; the margins hold the focus ring.
    field->setFixedWidth(QFontMetrics(field->font()).horizontalAdvance(QStringLiteral("-00.00")) + 6 +
                         2 * SVFocusRing::gap);
    return field;
}

} // namespace

LevelSettingsView::LevelSettingsView(WindowModel* window, QWidget* parent)
    : SVCard(parent)
    , m_window(window)
    , m_controller(window->controller())
    , m_normalize(checkBox(QStringLiteral("normalizeCheckBox"), L::normalizeLoudness(), this))
    , m_controls(new QWidget(this))
    , m_dimming(new QGraphicsOpacityEffect(m_controls))
    , m_preset(new SVDropdown(m_controls))
    , m_target(numberField(QStringLiteral("targetField"), EngineLimits::minTargetLUFS, EngineLimits::maxTargetLUFS,
                           m_controls))
    , m_truePeak(numberField(QStringLiteral("truePeakField"), EngineLimits::minCeilingDBTP,
                             EngineLimits::maxCeilingDBTP, m_controls))
    , m_album(checkBox(QStringLiteral("albumCheckBox"), L::keepAlbumLoudness(), m_controls))
    , m_limitPeaks(checkBox(QStringLiteral("limitPeaksCheckBox"), L::limitPeaks(), m_controls))
    , m_reductionGroup(new QWidget(m_controls))
    , m_reductionDimming(new QGraphicsOpacityEffect(m_reductionGroup))
    , m_reduction(new SVDropdown(m_reductionGroup))
    , m_spec(new SVDropdown(m_controls))
    , m_specError(
          SVLabel::make(QString(), SVTheme::font(11), SVTheme::warning(), m_controls, QStringLiteral("specFileError")))
{
    setObjectName(QStringLiteral("levelSettings"));
    m_album->setToolTip(L::albumTip());
    m_limitPeaks->setToolTip(L::limitPeaksTip());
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
    m_spec->setObjectName(QStringLiteral("deliverySpecDropdown"));
    m_spec->setLabelColor(SVTheme::gold());
    auto* specColumn = new QVBoxLayout;
    specColumn->setContentsMargins(0, 0, 0, 0);
    specColumn->setSpacing(2);
    specColumn->addWidget(m_spec);
    m_specError->setWordWrap(true);
    m_specError->setVisible(false);
    specColumn->addWidget(m_specError);
    controls->addLayout(fieldGroup(caption(L::deliverTo(), m_controls), specColumn));
    // Target and ceiling share a row, so the Deliver-to menu above them costs the panel no height.
    auto* levels = new QHBoxLayout;
    levels->setContentsMargins(0, 0, 0, 0);
    levels->setSpacing(16);
    levels->addLayout(
        fieldGroup(caption(L::targetLoudness(), m_controls), numberRow(m_target, QStringLiteral("LUFS"), m_controls)));
    levels->addLayout(fieldGroup(caption(L::truePeakCeiling(), m_controls),
                                 numberRow(m_truePeak, QStringLiteral("dBTP"), m_controls)));
    levels->addStretch(1);
    controls->addLayout(levels);
    // The allowance is a small menu beside the check box, whose label wraps: one row more, and no wider.
    m_reductionGroup->setObjectName(QStringLiteral("limiterReductionGroup"));
    m_reductionGroup->setGraphicsEffect(m_reductionDimming);
    m_reductionDimming->setOpacity(0.4);
    m_reduction->setObjectName(QStringLiteral("limiterReductionControl"));
    m_reduction->setToolTip(
        pick(u"The most the limiter may take off the peaks", u"Сколько лимитер может снять с пиков"));
    SVChoices reductions;
    for (const int decibels : {3, 6, 9}) {
        reductions.append({decibels, QString::number(decibels) + pick(u" dB", u" дБ")});
    }
    m_reduction->setOptions(reductions);
    m_reduction->setLabelColor(SVTheme::gold());
    auto* reductionLayout = new QVBoxLayout(m_reductionGroup);
    reductionLayout->setContentsMargins(0, 0, 0, 0);
    reductionLayout->addWidget(m_reduction);
    reductionLayout->addStretch(1);
    auto* limitRow = new QHBoxLayout;
    limitRow->setContentsMargins(0, 0, 0, 0);
    limitRow->setSpacing(8);
    limitRow->addWidget(m_limitPeaks, 1);
    limitRow->addWidget(m_reductionGroup, 0, Qt::AlignTop);
    controls->addLayout(limitRow);
    controls->addWidget(m_album);
    contentLayout()->addWidget(m_controls);

    connect(m_normalize, &QCheckBox::clicked, this, [this](bool checked) {
        ProcessingSettings settings = m_controller->settings();
        settings.normalizeLoudness = checked;
        m_controller->setSettings(settings);
    });
    connect(m_preset, &SVDropdown::selectionEdited, this, [this](int index) {
        ProcessingSettings settings = m_controller->settings();
        settings.selectedPreset = LoudnessPreset::builtIn().value(index, settings.selectedPreset);
        m_controller->setSettings(settings);
    });
    // Writing the target always stores the custom value; the preset is left alone.
    connect(m_target, &SVNumberField::valueCommitted, this, [this](double value) {
        ProcessingSettings settings = m_controller->settings();
        settings.customTargetLUFS = value;
        m_controller->setSettings(settings);
    });
    connect(m_truePeak, &SVNumberField::valueCommitted, this, [this](double value) {
        ProcessingSettings settings = m_controller->settings();
        settings.truePeakCeiling = value;
        m_controller->setSettings(settings);
    });
    // Albums follow the queue's folders, as sonavel-cli --album forms them.
    connect(m_album, &QCheckBox::clicked, this, [this](bool checked) {
        ProcessingSettings settings = m_controller->settings();
        settings.albumMode = checked ? AlbumMode::perFolder : AlbumMode::off;
        m_controller->setSettings(settings);
    });
    connect(m_limitPeaks, &QCheckBox::clicked, this, [this](bool checked) {
        ProcessingSettings settings = m_controller->settings();
        settings.limitPeaks = checked;
        m_controller->setSettings(settings);
    });
    connect(m_reduction, &SVDropdown::selectionEdited, this, [this](int value) {
        ProcessingSettings settings = m_controller->settings();
        settings.limiterAllowanceDB = value;
        m_controller->setSettings(settings);
    });
    connect(m_spec, &SVDropdown::selectionEdited, this, [this](int value) {
        m_specError->setVisible(false);
        if (value == loadSpec) {
            const std::optional<QString> error = m_window->loadDeliverySpecFile();
            m_specError->setText(error.value_or(QString()));
            m_specError->setVisible(error.has_value());
            refresh();
        } else if (value == noSpec) {
            m_controller->deliverTo(std::nullopt);
        } else if (value != fileSpec) {
            m_controller->deliverTo(DeliverySpec::builtIn().value(value - 1));
        }
    });
    for (SVNumberField* field : {m_target, m_truePeak}) {
        connect(field, &SVNumberField::invalidChanged, this, &LevelSettingsView::validityChanged);
    }
    connect(m_controller, &BatchController::settingsChanged, this, &LevelSettingsView::refresh);
    refresh();
}

bool LevelSettingsView::commitEdits()
{
    if (!m_controller->settings().normalizeLoudness) {
        return true;
    }
    const bool target = m_target->commit();
    const bool ceiling = m_truePeak->commit();
    return target && ceiling;
}

QString LevelSettingsView::invalidReason() const
{
    // Fields of a switched-off normalisation do not take part in the run.
    if (!m_controller->settings().normalizeLoudness) {
        return {};
    }
    if (m_target->isInvalid()) {
        return L::fixTarget(m_target->minimum(), m_target->maximum());
    }
    if (m_truePeak->isInvalid()) {
        return L::fixCeiling(m_truePeak->minimum(), m_truePeak->maximum());
    }
    return {};
}

QList<QWidget*> LevelSettingsView::focusChain() const
{
    return {m_normalize, m_preset, m_spec, m_target, m_truePeak, m_limitPeaks, m_reduction, m_album};
}

void LevelSettingsView::refresh()
{
    const ProcessingSettings& settings = m_controller->settings();
    m_normalize->setChecked(settings.normalizeLoudness);
    m_controls->setEnabled(settings.normalizeLoudness);
    m_dimming->setOpacity(0.4);
    m_dimming->setEnabled(!settings.normalizeLoudness);

    m_album->setChecked(settings.albumMode != AlbumMode::off);
    m_preset->setSelection(static_cast<int>(LoudnessPreset::builtIn().indexOf(settings.selectedPreset)));
    const bool custom = settings.selectedPreset.isCustom;
    m_target->setReadOnly(!custom);
    m_target->setFocusPolicy(custom ? Qt::StrongFocus : Qt::NoFocus);
    m_target->setTextColor(custom ? SVTheme::text() : SVTheme::disabled());
    // Leave a field alone while its own edit is being typed, and keep an
    // invalid entry in view until it is mended or the stored value moves.
    auto follow = [](SVNumberField* field, double stored) {
        if (field->value() != stored || field->isReadOnly() || (!field->hasFocus() && !field->isInvalid())) {
            field->setValue(stored);
        }
    };
    follow(m_target, shownTarget(settings));
    follow(m_truePeak, settings.truePeakCeiling);
    m_limitPeaks->setChecked(settings.limitPeaks);
    m_reduction->setSelection(static_cast<int>(std::lround(settings.limiterAllowanceDB)));
    m_reductionGroup->setEnabled(settings.limitPeaks);
    // Dimmed here only while the whole column is not already dimmed.
    m_reductionDimming->setEnabled(settings.normalizeLoudness && !settings.limitPeaks);
    refreshSpecs();
}

void LevelSettingsView::refreshSpecs()
{
    const std::optional<DeliverySpec>& current = m_controller->settings().deliverySpec;
    SVChoices specs{{noSpec, L::noDeliverySpec()}};
    const QList<DeliverySpec>& builtIn = DeliverySpec::builtIn();
    int selection = noSpec;
    for (int index = 0; index < builtIn.size(); ++index) {
        specs.append({index + 1, builtIn.at(index).name});
        if (current && current->id == builtIn.at(index).id) {
            selection = index + 1;
        }
    }
    if (current && current->id.isEmpty()) {
        specs.append({fileSpec, current->name});
        selection = fileSpec;
    }
    specs.append({loadSpec, L::loadSpecFile()});
    if (m_spec->options() != specs) {
        m_spec->setOptions(specs);
    }
    m_spec->setSelection(selection);
}
