#pragma once

#include "model/AudioFileItem.h"

#include <QDialog>

#include <optional>

class QPlainTextEdit;
class QToolButton;

// The sheet of one queue item: its status explained and, for a failure with
// technical details, a "Details" disclosure with a selectable text well. It
// shows the item as it was when the sheet opened.
class ItemDetailView : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 460;
    static constexpr int heightWithDetails = 360;
    static constexpr int heightWithoutDetails = 200;

    // `plannedGain` is the gain the current settings give a measured item, if any.
    explicit ItemDetailView(const AudioFileItem& item, QWidget* parent = nullptr,
                            std::optional<double> plannedGain = std::nullopt);

    const AudioFileItem& item() const { return m_item; }
    bool showsDetails() const { return m_showDetails; }
    void setShowDetails(bool show);

    // The message line: the status's own message, or its badge label.
    static QString messageFor(const AudioFileItem& item);
    // The source's loudness, true peak and range, and after a render what the output measured;
    // empty when nothing was measured.
    static QString measurementsFor(const AudioFileItem& item);
    // Room the planned gain and the full path take below the measurements.
    static int factsHeight(const AudioFileItem& item, bool withPlannedGain);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AudioFileItem m_item;
    bool m_showDetails = false;
    QToolButton* m_disclosure = nullptr;
    QPlainTextEdit* m_detailsWell = nullptr;
};
