#include "SettingsPanelsView.h"

#include "FormatSettingsView.h"
#include "LevelSettingsView.h"
#include "OutputSettingsView.h"

#include <QBoxLayout>
#include <QResizeEvent>

SettingsPanelsView::SettingsPanelsView(MainViewModel* viewModel, QWidget* parent)
    : QWidget(parent)
    , m_layout(new QBoxLayout(QBoxLayout::LeftToRight, this))
{
    setObjectName(QStringLiteral("settingsPanels"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(panelSpacing);
    m_panels = {new LevelSettingsView(viewModel, this), new FormatSettingsView(viewModel, this),
                new OutputSettingsView(viewModel, this)};
    for (QWidget* panel : std::as_const(m_panels)) {
        m_layout->addWidget(panel, 1, Qt::AlignTop);
    }
    connect(level(), &LevelSettingsView::validityChanged, this, &SettingsPanelsView::validityChanged);
}

LevelSettingsView* SettingsPanelsView::level() const
{
    return static_cast<LevelSettingsView*>(m_panels.at(0));
}

bool SettingsPanelsView::commitEdits()
{
    return level()->commitEdits();
}

QString SettingsPanelsView::invalidReason() const
{
    return level()->invalidReason();
}

QList<QWidget*> SettingsPanelsView::focusChain() const
{
    auto* format = static_cast<FormatSettingsView*>(m_panels.at(1));
    auto* output = static_cast<OutputSettingsView*>(m_panels.at(2));
    return level()->focusChain() + format->focusChain() + output->focusChain();
}

bool SettingsPanelsView::isStacked() const
{
    return m_layout->direction() == QBoxLayout::TopToBottom;
}

int SettingsPanelsView::rowWidth() const
{
    int width = panelSpacing * (static_cast<int>(m_panels.size()) - 1);
    for (const QWidget* panel : m_panels) {
        width += panel->minimumSizeHint().width();
    }
    return width;
}

QSize SettingsPanelsView::minimumSizeHint() const
{
    int widest = 0;
    for (const QWidget* panel : m_panels) {
        widest = std::max(widest, panel->minimumSizeHint().width());
    }
    return {widest, m_layout->minimumSize().height()};
}

void SettingsPanelsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange(event->size().width());
}

void SettingsPanelsView::arrange(int width)
{
    const bool stack = width < rowWidth();
    if (stack == isStacked()) {
        return;
    }
    m_layout->setDirection(stack ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    for (QWidget* panel : std::as_const(m_panels)) {
        m_layout->setAlignment(panel, stack ? Qt::Alignment() : Qt::AlignTop);
    }
}
