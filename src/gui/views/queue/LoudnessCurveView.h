#pragma once

#include "plot/LoudnessPlot.h"

#include <QWidget>

#include <optional>

// One file's loudness picture in a view; the pointer's moment is shown with its time and loudness.
class LoudnessCurveView : public QWidget {
    Q_OBJECT

public:
    explicit LoudnessCurveView(LoudnessPlotData data, QWidget* parent = nullptr);

    const LoudnessPlot& plot() const { return m_plot; }
    // What the inline label says for the pointer at `x`; empty when it is off the curve.
    QString hoverTextAt(qreal x) const;
    QString hoverText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    LoudnessPlot m_plot;
    std::optional<qreal> m_hoverX;
};
