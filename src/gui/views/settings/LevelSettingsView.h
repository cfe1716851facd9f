#pragma once

#include "theme/controls/SVCard.h"

class BatchController;
class WindowModel;
class QCheckBox;
class QLabel;
class QGraphicsOpacityEffect;
class SVDropdown;
class SVNumberField;

// Whether and how loudness is normalised; edits go straight into the
// controller's settings.
class LevelSettingsView : public SVCard {
    Q_OBJECT

public:
    explicit LevelSettingsView(WindowModel* window, QWidget* parent = nullptr);

    // Its focusable controls in reading order.
    QList<QWidget*> focusChain() const;
    // Stores what the number fields hold now; false when one of them holds an invalid text.
    bool commitEdits();
    // Why a run must wait for the fields, or nothing when their texts are valid.
    QString invalidReason() const;

Q_SIGNALS:
    void validityChanged();

private:
    void refresh();
    // The spec menu's options: none, the built-ins, a loaded file's spec, and "Load spec file…".
    void refreshSpecs();

    WindowModel* m_window;
    BatchController* m_controller;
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
    SVDropdown* m_spec;
    QLabel* m_specError;
};
