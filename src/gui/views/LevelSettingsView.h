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
    explicit LevelSettingsView(MainViewModel* viewModel, QWidget* parent = nullptr);

    // Its focusable controls in reading order.
    QList<QWidget*> focusChain() const;

private:
    void refresh();

    MainViewModel* m_viewModel;
    QCheckBox* m_normalize;
    QWidget* m_controls;
    QGraphicsOpacityEffect* m_dimming;
    SVDropdown* m_preset;
    SVNumberField* m_target;
    SVNumberField* m_truePeak;
    QCheckBox* m_album;
    QCheckBox* m_limitPeaks;
    QWidget* m_reductionGroup;
    QGraphicsOpacityEffect* m_reductionDimming;
    SVDropdown* m_reduction;
    QCheckBox* m_acceptDamaged;
};
