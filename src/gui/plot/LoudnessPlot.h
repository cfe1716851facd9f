#pragma once

#include "plot/LoudnessPlotColours.h"
#include "plot/LoudnessPlotData.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

// Draws one file's loudness picture: the source's short-term loudness as a band of each bucket's lowest
// and highest value, the loudness-range band, the integrated loudness, the target line, the true peak
// against the ceiling and, after a render, the output's curve. The same drawing serves the item sheet,
// its PNG export and sonavel-cli --plot.
class LoudnessPlot {
public:
    static constexpr int minimumWidth = 480;
    static constexpr int minimumHeight = 160;

    explicit LoudnessPlot(LoudnessPlotData data, LoudnessPlotColours colours = LoudnessPlotColours::dark());

    const LoudnessPlotData& data() const { return m_data; }

    // `hoverX` marks a moment under the pointer with its time and loudness.
    void paint(QPainter& painter, const QRectF& bounds, std::optional<qreal> hoverX = std::nullopt) const;
    // Where the curve is drawn inside `bounds`.
    QRectF plotArea(const QRectF& bounds) const;
    // The moment at `x` as "m:ss  −18.3 LUFS" (and the output's value after a render); empty outside the curve.
    QString hoverText(const QRectF& bounds, qreal x) const;
    // The bucket under `x`, if any.
    std::optional<std::size_t> bucketAt(const QRectF& bounds, qreal x) const;

    // The picture alone, at `size` device-independent pixels.
    QImage image(QSize size, qreal devicePixelRatio = 1) const;
    bool savePNG(const QString& path, QSize size = {720, 240}) const;
    // Writes a new file only: false with errno EEXIST when the name is taken, by a file or by a link,
    // which is never followed.
    bool createPNG(const QString& path, QSize size = {720, 240}) const;

    // "m:ss" or "h:mm:ss".
    static QString timeText(double seconds);

private:
    struct Scale {
        double top;
        double bottom;
    };
    Scale scale() const;
    qreal yFor(const QRectF& area, double lufs) const;

    LoudnessPlotData m_data;
    LoudnessPlotColours m_colours;
    Scale m_scale;
};
