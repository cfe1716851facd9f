#include "SettingsPanelsView.h"

#include "FormatSettingsView.h"
#include "LevelSettingsView.h"
#include "OutputSettingsView.h"
#include "TagModeExplanationView.h"

#include "controller/BatchController.h"
#include "window/WindowModel.h"

#include <QBoxLayout>
#include <QResizeEvent>

SettingsPanelsView::SettingsPanelsView(WindowModel* window, QWidget* parent)
    : QWidget(parent)
    , m_layout(new QBoxLayout(QBoxLayout::LeftToRight, this))
{
    setObjectName(QStringLiteral("settingsPanels"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(panelSpacing);
    BatchController* controller = window->controller();
    m_panels = {new LevelSettingsView(window, this), new FormatSettingsView(controller, this),
                new OutputSettingsView(window, this)};
    // Tag mode has no copies to shape: its explanation stands where the Format and Output panels were.
    m_tagPanel = new TagModeExplanationView(controller, this);
    for (QWidget* panel : std::as_const(m_panels)) {
        m_layout->addWidget(panel, 1, Qt::AlignTop);
    }
    m_layout->addWidget(m_tagPanel, 2, Qt::AlignTop);
    connect(controller, &BatchController::settingsChanged, this,
            [this, controller] { showTagMode(controller->settings().writeTags); });
    showTagMode(controller->settings().writeTags);
    connect(level(), &LevelSettingsView::validityChanged, this, &SettingsPanelsView::validityChanged);
}

void SettingsPanelsView::showTagMode(bool tagMode)
{
    // Only a change: showing a panel that is not hidden would still mark it shown on purpose.
    for (auto [panel, shown] :
         {std::pair{m_panels.at(1), !tagMode}, {m_panels.at(2), !tagMode}, {m_tagPanel, tagMode}}) {
        if (panel->isHidden() == shown) {
            panel->setVisible(shown);
        }
    }
    // Before the first layout the width is Qt's default, not the window's.
    if (isVisible()) {
        arrange(width());
    }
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
    if (m_tagPanel->isVisibleTo(this)) {
        return level()->focusChain() + static_cast<TagModeExplanationView*>(m_tagPanel)->focusChain();
    }
    return level()->focusChain() + format->focusChain() + output->focusChain();
}

bool SettingsPanelsView::isStacked() const
{
    return m_layout->direction() == QBoxLayout::TopToBottom;
}

int SettingsPanelsView::rowWidth() const
{
    int width = -panelSpacing;
    for (const QWidget* panel : visiblePanels()) {
        width += panelSpacing + panel->minimumSizeHint().width();
    }
    return width;
}

QSize SettingsPanelsView::minimumSizeHint() const
{
    int widest = 0;
    for (const QWidget* panel : visiblePanels()) {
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
    for (QWidget* panel : m_panels + QList<QWidget*>{m_tagPanel}) {
        m_layout->setAlignment(panel, stack ? Qt::Alignment() : Qt::AlignTop);
    }
}

QList<QWidget*> SettingsPanelsView::visiblePanels() const
{
    QList<QWidget*> shown;
    for (QWidget* panel : m_panels + QList<QWidget*>{m_tagPanel}) {
        if (!panel->isHidden()) {
            shown.append(panel);
        }
    }
    return shown;
}
