#pragma once

#include "model/AudioFileItem.h"
#include "plot/LoudnessPlotData.h"
#include "window/FilePanelPresenting.h"

#include <QDialog>

#include <optional>

class LoudnessCurveView;
class QLabel;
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
    // A sheet with a loudness picture is this much wider and taller.
    static constexpr int widthWithPicture = 580;
    static constexpr int pictureHeight = 200;

    // `plannedGain` is the gain the current settings give a measured item, if any; `picture` draws its
    // loudness over time, which `panels` lets the user save as PNG.
    explicit ItemDetailView(const AudioFileItem& item, QWidget* parent = nullptr,
                            std::optional<double> plannedGain = std::nullopt,
                            std::optional<LoudnessPlotData> picture = std::nullopt, FilePanelPresentingPtr panels = {});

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

    LoudnessCurveView* curveView() const { return m_curve; }
    // Asks for a file name and writes the picture there; false when cancelled or not written.
    bool savePicture();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AudioFileItem m_item;
    bool m_showDetails = false;
    QToolButton* m_disclosure = nullptr;
    QPlainTextEdit* m_detailsWell = nullptr;
    LoudnessCurveView* m_curve = nullptr;
    QLabel* m_saveError = nullptr;
    FilePanelPresentingPtr m_panels;
};
