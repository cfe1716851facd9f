#include "TagModeSwitchView.h"

#include "controller/MainViewModel.h"
#include "text/L.h"
#include "theme/SVSegmentedControl.h"

#include <QHBoxLayout>

namespace {

enum Mode { renderCopies = 0, writeTags = 1 };

} // namespace

TagModeSwitchView::TagModeSwitchView(MainViewModel* viewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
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
        ProcessingSettings settings = m_viewModel->settings();
        settings.writeTags = value == writeTags;
        m_viewModel->setSettings(settings);
    });
    connect(viewModel, &MainViewModel::settingsChanged, this, &TagModeSwitchView::refresh);
    refresh();
}

void TagModeSwitchView::refresh()
{
    m_control->setSelection(m_viewModel->settings().writeTags ? writeTags : renderCopies);
}
