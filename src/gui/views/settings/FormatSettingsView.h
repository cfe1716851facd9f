#pragma once

#include "theme/controls/SVCard.h"

class QCheckBox;

class BatchController;
class QLabel;
class SVDropdown;
class SVSegmentedControl;

// Output format, bit depth and sample rate.
class FormatSettingsView : public SVCard {
    Q_OBJECT

public:
    explicit FormatSettingsView(BatchController* controller, QWidget* parent = nullptr);

    // Its focusable controls in reading order.
    QList<QWidget*> focusChain() const;

private:
    void refresh();
    // Opus output is possible: chosen, or kept for a source in the queue.
    bool mayWriteOpus() const;
    // A video in the queue would be written to audio files: the choice of its tracks applies.
    bool writesVideoAsAudio() const;

    BatchController* m_controller;
    SVDropdown* m_format;
    QWidget* m_audioTracksGroup;
    SVSegmentedControl* m_audioTracks;
    QWidget* m_bitDepthGroup;
    SVSegmentedControl* m_bitDepth;
    SVSegmentedControl* m_sampleRate;
    QCheckBox* m_dualMono;
    QLabel* m_opusNote;
    QCheckBox* m_acceptDamaged;
};
