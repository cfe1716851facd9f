#pragma once

#include "theme/SVCard.h"

class MainViewModel;
class QCheckBox;
class QGraphicsOpacityEffect;
class SVDropdown;
class SVNumberField;

// Whether and how loudness is normalised; edits go straight into the
// controller's settings.
class LevelSettingsView : public SVCard {
    Q_OBJECT

public:
    // What the engine accepts: outside these the filter is refused and every file fails.
    static constexpr double minimumTargetLUFS = -70.0;
    static constexpr double maximumTargetLUFS = -5.0;
    static constexpr double minimumTruePeak = -9.0;
    static constexpr double maximumTruePeak = 0.0;

    explicit LevelSettingsView(MainViewModel* viewModel, QWidget* parent = nullptr);

private:
    void refresh();

    MainViewModel* m_viewModel;
    QCheckBox* m_normalize;
    QWidget* m_controls;
    QGraphicsOpacityEffect* m_dimming;
    SVDropdown* m_preset;
    SVNumberField* m_target;
    SVNumberField* m_truePeak;
};
