#include "LoudnessCurveView.h"

#include "theme/style/SVTheme.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
LoudnessPlotColours themeColours()
{
    LoudnessPlotColours colours;
    colours.background = SVTheme::panel2();
    colours.frame = SVTheme::border();
    colours.text = SVTheme::text();
    colours.muted = SVTheme::muted();
    colours.source = SVTheme::info();
    colours.output = SVTheme::gold();
    colours.ceiling = SVTheme::error();
    colours.warning = SVTheme::warning();
    colours.success = SVTheme::success();
    return colours;
}
} // namespace

LoudnessCurveView::LoudnessCurveView(LoudnessPlotData data, QWidget* parent)
    : QWidget(parent)
    , m_plot(std::move(data), themeColours())
{
    setObjectName(QStringLiteral("loudnessCurveView"));
    setMouseTracking(true);
    setMinimumSize(LoudnessPlot::minimumWidth, LoudnessPlot::minimumHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize LoudnessCurveView::sizeHint() const
{
    return {LoudnessPlot::minimumWidth + 40, 200};
}

QSize LoudnessCurveView::minimumSizeHint() const
{
    return {LoudnessPlot::minimumWidth, LoudnessPlot::minimumHeight};
}

QString LoudnessCurveView::hoverTextAt(qreal x) const
{
    return m_plot.hoverText(QRectF(rect()), x);
}

QString LoudnessCurveView::hoverText() const
{
    return m_hoverX ? hoverTextAt(*m_hoverX) : QString();
}

void LoudnessCurveView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_plot.paint(painter, QRectF(rect()), m_hoverX);
}

void LoudnessCurveView::mouseMoveEvent(QMouseEvent* event)
{
    m_hoverX = event->position().x();
    update();
}

void LoudnessCurveView::leaveEvent(QEvent*)
{
    m_hoverX.reset();
    update();
}
