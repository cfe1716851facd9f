#include "TagModeSwitchView.h"

#include "controller/BatchController.h"
#include "text/L.h"
#include "theme/controls/SVSegmentedControl.h"

#include <QHBoxLayout>

namespace {

enum Mode { renderCopies = 0, writeTags = 1 };

} // namespace

TagModeSwitchView::TagModeSwitchView(BatchController* controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_control(new SVSegmentedControl(this))
{
    setObjectName(QStringLiteral("tagModeSwitchRow"));
    m_control->setObjectName(QStringLiteral("tagModeSwitch"));
    m_control->setOptions({{renderCopies, L::renderCopiesMode()}, {writeTags, L::writeTagsMode()}});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_control);
    layout->addStretch(1);
    connect(m_control, &SVSegmentedControl::selectionEdited, this, [this](int value) {
        ProcessingSettings settings = m_controller->settings();
        settings.writeTags = value == writeTags;
        m_controller->setSettings(settings);
    });
    connect(controller, &BatchController::settingsChanged, this, &TagModeSwitchView::refresh);
    refresh();
}

void TagModeSwitchView::refresh()
{
    m_control->setSelection(m_controller->settings().writeTags ? writeTags : renderCopies);
}
