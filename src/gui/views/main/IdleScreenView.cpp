#include "IdleScreenView.h"

#include "ImportDropZoneView.h"

#include "controller/BatchController.h"
#include "model/OutputFormatMode.h"
#include "text/L.h"
#include "theme/controls/SVSegmentedControl.h"
#include "theme/style/SVTheme.h"
#include "views/queue/QueueTableView.h"
#include "views/settings/SettingsPanelsView.h"
#include "views/settings/TagModeSwitchView.h"
#include "window/WindowModel.h"

#include <QEvent>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

IdleScreenView::IdleScreenView(WindowModel* window, QWidget* parent)
    : QScrollArea(parent)
    , m_window(window)
    , m_column(new QWidget)
{
    setObjectName(QStringLiteral("idleScreen"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    // Tab goes to the controls; the page scrolls to show them.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always shown: the width offered to the panels does not jump with the content's height.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    QWidget* column = m_column;
    column->setObjectName(QStringLiteral("idleColumn"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(20);

    BatchController* vm = window->controller();
    m_dropZone = new ImportDropZoneView(column);
    connect(m_dropZone, &ImportDropZoneView::selectFilesRequested, window, &WindowModel::selectFiles);
    connect(m_dropZone, &ImportDropZoneView::selectFolderRequested, window, &WindowModel::selectFolder);
    connect(m_dropZone, &ImportDropZoneView::importURLsRequested, vm, &BatchController::importURLs);
    connect(m_dropZone, &ImportDropZoneView::analyzeRequested, vm, &BatchController::analyzeQueue);
    connect(m_dropZone, &ImportDropZoneView::removeSelectedRequested, window, &WindowModel::removeSelected);
    connect(m_dropZone, &ImportDropZoneView::clearQueueRequested, vm, &BatchController::clearQueue);
    layout->addWidget(m_dropZone);

    m_settingsToggle = createSettingsToggle(column);
    // The mode switch shares the strip's row, right above the panels, so the queue loses no height to it.
    auto* settingsRow = new QHBoxLayout;
    settingsRow->setSpacing(12);
    settingsRow->addWidget(m_settingsToggle, 1);
    m_tagModeSwitch = new TagModeSwitchView(vm, column);
    settingsRow->addWidget(m_tagModeSwitch, 0, Qt::AlignVCenter);
    layout->addLayout(settingsRow);

    m_panels = new SettingsPanelsView(window, column);
    connect(m_panels, &SettingsPanelsView::validityChanged, this, &IdleScreenView::validityChanged);
    layout->addWidget(m_panels);

    m_table = new QueueTableView(window, column);
    connect(m_table, &QueueTableView::toggleSelectRequested, window, &WindowModel::toggleSelection);
    connect(m_table, &QueueTableView::selectRequested, window, &WindowModel::selectItems);
    connect(m_table, &QueueTableView::toggleSelectAllRequested, window, &WindowModel::toggleSelectAll);
    connect(m_table, &QueueTableView::removeRequested, vm, &BatchController::removeItem);
    connect(m_table, &QueueTableView::detailsRequested, this, &IdleScreenView::detailsRequested);
    connect(m_table, &QueueTableView::overviewRequested, this, &IdleScreenView::overviewRequested);
    layout->addWidget(m_table, 1);
    // Holds the content up when the queue is empty and its table keeps its own height.
    layout->addStretch(0);

    viewport()->installEventFilter(this);
    setWidget(column);
    viewport()->setAutoFillBackground(false);
    column->setAutoFillBackground(false);
}

QPushButton* IdleScreenView::createSettingsToggle(QWidget* parent)
{
    auto* toggle = new QPushButton(parent);
    toggle->setObjectName(QStringLiteral("settingsToggle"));
    toggle->setFlat(true);
    toggle->setCursor(Qt::PointingHandCursor);
    toggle->setFont(SVTheme::font(12));
    // A card-like strip, so the folded panels read as something to open.
    toggle->setStyleSheet(
        u"QPushButton { text-align: left; padding: 9px 14px; color: %1; background: %2; border: 1px solid %3;"
        " border-radius: 10px; }"
        "QPushButton:hover { background: %4; }"
        "QPushButton:pressed { background: %5; }"_s.arg(SVTheme::text().name(), SVTheme::panel().name(),
                                                        SVTheme::border().name(), SVTheme::btnBg().name(),
                                                        SVTheme::bg().name()));
    toggle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    connect(toggle, &QPushButton::clicked, this, [this] {
        m_window->chooseSettingsPanels(!m_panels->isVisibleTo(m_column));
        updateFold();
    });
    return toggle;
}

QList<QWidget*> IdleScreenView::focusChain() const
{
    QList<QWidget*> chain = m_dropZone->focusChain();
    chain.append(m_settingsToggle);
    chain.append(static_cast<QWidget*>(m_tagModeSwitch->control()));
    chain += m_panels->focusChain();
    chain += m_table->headerFocusChain();
    chain.append(m_table->listView());
    return chain;
}

void IdleScreenView::refresh()
{
    const BatchController* vm = m_window->controller();
    ImportDropZoneView::State state;
    state.fileCount = vm->queue().size();
    state.folderCount = vm->folderCount();
    state.importNotice = vm->importNotice();
    state.canAnalyze = m_window->hasUnanalyzedFiles();
    state.isAnalyzing = vm->isAnalyzing();
    state.hasSelection = !m_window->selectedIDs().isEmpty();
    m_dropZone->setState(state);
    updateFold();
}

bool IdleScreenView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched == viewport()) {
        updateFold();
    }
    return QScrollArea::eventFilter(watched, event);
}

void IdleScreenView::updateFold()
{
    const int rows = static_cast<int>(m_window->controller()->queue().size());
    bool open = true;
    if (m_panels->invalidReason().isEmpty()) {
        // Open when the panels leave the queue a few rows (or its empty line) in view, or when the user opened them.
        const auto* layout = static_cast<QVBoxLayout*>(m_column->layout());
        const QMargins margins = layout->contentsMargins();
        const int queue = rows > 0 ? m_table->heightForRows(std::min(rows, QueueTableView::minimumVisibleRows))
                                   : m_table->sizeHint().height();
        const int needed = margins.top() + margins.bottom() + m_dropZone->sizeHint().height() +
                           m_settingsToggle->sizeHint().height() + m_panels->sizeHint().height() + queue +
                           3 * layout->spacing();
        open = m_window->settingsPanelsChoice().value_or(needed <= viewport()->height());
    }
    m_settingsToggle->setText((open ? u"\u25BE  "_s : u"\u25B8  "_s) + settingsSummary());
    m_settingsToggle->setToolTip(open ? L::hideSettings() : L::showSettings());
    if (m_panels->isVisibleTo(m_column) != open) {
        m_panels->setVisible(open);
    }
}

QString IdleScreenView::settingsSummary() const
{
    const ProcessingSettings& settings = m_window->controller()->settings();
    QStringList parts{L::settings()};
    if (settings.normalizeLoudness) {
        parts << settings.selectedPreset.localizedName() << L::decimal(settings.effectiveTargetLUFS(), 1) + u" LUFS"_s
              << L::decimal(settings.truePeakCeiling, 1) + u" dBTP"_s;
        if (settings.deliverySpec) {
            parts << settings.deliverySpec->name;
        }
    } else {
        parts << L::loudnessUnchanged();
    }
    parts << (settings.writeTags ? L::writeTagsMode() : OutputFormatModes::label(settings.outputFormatMode));
    return parts.join(u"  \u00B7  "_s);
}
