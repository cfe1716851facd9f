#include "MainWindowView.h"

#include "AppToolbarView.h"
#include "BatchOverviewView.h"
#include "CompletionView.h"
#include "FooterStatusBarView.h"
#include "ImportDropZoneView.h"
#include "ProcessingView.h"
#include "Shortcuts.h"

#include "base/AppPaths.h"
#include "controller/BatchController.h"
#include "controller/BuildInfo.h"
#include "controller/StatusText.h"
#include "loudness/NormalizationPlan.h"
#include "model/DeliveryCheck.h"
#include "model/LicenseInfo.h"
#include "model/OutputFormatMode.h"
#include "platform/LauncherEntry.h"
#include "text/L.h"
#include "text/LanguageManager.h"
#include "theme/controls/SVSegmentedControl.h"
#include "theme/style/SVOutlinedButtonStyle.h"
#include "theme/style/SVTheme.h"
#include "views/queue/ItemDetailView.h"
#include "views/queue/QueueTableView.h"
#include "views/settings/SettingsPanelsView.h"
#include "views/settings/TagModeSwitchView.h"
#include "views/sheets/AboutView.h"
#include "views/sheets/LicensesView.h"
#include "window/WindowModel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QIcon>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace {
constexpr int fadeMs = 200;
}

MainWindowView::MainWindowView(BatchControllerServices services, WindowServices window, QWidget* parent)
    : QWidget(parent)
    , m_controller(new BatchController(std::move(services), EngineLimits::defaultJobs, this))
    , m_model(new WindowModel(m_controller, std::move(window), this))
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("mainWindow"));
    setPalette(SVTheme::darkPalette());
    setAutoFillBackground(true);
    setWindowIcon(QIcon(QStringLiteral(":/sonavel.svg")));
    setAcceptDrops(true);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    BatchController* vm = m_controller;
    WindowModel* model = m_model;
    for (auto signal :
         {&BatchController::queueChanged, &BatchController::settingsChanged, &BatchController::isAnalyzingChanged,
          &BatchController::analysisProgressChanged, &BatchController::processedCountChanged,
          &BatchController::importNoticeChanged, &BatchController::outputWarningChanged}) {
        connect(vm, signal, this, &MainWindowView::refreshChrome);
    }
    connect(model, &WindowModel::selectedIDsChanged, this, &MainWindowView::refreshChrome);
    // The end of a run frees the process button.
    connect(model, &WindowModel::processingFinished, this, &MainWindowView::refreshChrome);
    // One status changes often during a run: coalesce what it can affect.
    connect(vm, &BatchController::queueItemChanged, this, &MainWindowView::scheduleRefresh);
    // Before the screen is built: the processing screen reads the run's progress.
    connect(model, &WindowModel::screenStateChanged, this, &MainWindowView::followRun);
    connect(vm, &BatchController::queueItemChanged, this, [this](int row) {
        if (m_followingRun && row >= 0 && row < m_controller->queue().size()) {
            const AudioFileItem& item = m_controller->queue().at(row);
            m_runProgress.setRunning(item.id, item.status.kind() == ProcessingStatus::Kind::processing);
            showRunProgress();
        }
    });
    connect(vm, &BatchController::itemProgressChanged, this, [this](const QUuid& id, double fraction) {
        if (m_followingRun) {
            m_runProgress.setFraction(id, fraction);
            showRunProgress();
        }
    });
    connect(vm, &BatchController::processedCountChanged, this, [this] {
        if (m_followingRun) {
            m_runProgress.setDone(m_controller->processedCount());
            showRunProgress();
        }
    });
    connect(model, &WindowModel::processingFinished, this, [this] {
        if (m_launcher) {
            m_launcher->clear();
        }
    });
    connect(model, &WindowModel::screenStateChanged, this, [this] {
        refreshChrome();
        showScreen(true);
    });
    connect(vm, &BatchController::completionSummaryChanged, this, [this] {
        if (m_model->screenState() == AppScreenState::completed) {
            showScreen(false);
        }
    });
    connect(&LanguageManager::shared(), &LanguageManager::selectionChanged, this, &MainWindowView::rebuildContent);

    addShortcuts();
    rebuildContent();
}

MainWindowView::~MainWindowView() = default;

void MainWindowView::addShortcuts()
{
    WindowModel* vm = m_model;
    auto onIdle = [this](const QKeySequence& keys, std::function<void()> action) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, [this, action = std::move(action)] {
            if (m_model->screenState() == AppScreenState::idle) {
                action();
            }
        });
        return shortcut;
    };
    onIdle(Shortcuts::addFiles(), [vm] { vm->selectFiles(); });
    onIdle(Shortcuts::addFolder(), [vm] { vm->selectFolder(); });
    onIdle(Shortcuts::selectAll(), [vm] {
        if (!vm->controller()->queue().isEmpty() && !vm->allSelected()) {
            vm->toggleSelectAll();
        }
    });
    onIdle(Shortcuts::remove(), [vm] {
        if (!vm->selectedIDs().isEmpty()) {
            vm->removeSelected();
        }
    });
    for (const QKeySequence& keys : {Shortcuts::process(), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        onIdle(keys, [this] { startProcessing(); });
    }
    auto* quit = new QShortcut(Shortcuts::quit(), this);
    connect(quit, &QShortcut::activated, this, &QWidget::close);
}

QList<QWidget*> MainWindowView::focusChain() const
{
    QList<QWidget*> chain = m_toolbar->focusChain();
    if (m_model->screenState() == AppScreenState::idle && m_dropZone && m_panels && m_table) {
        chain += m_dropZone->focusChain();
        if (m_settingsToggle) {
            chain.append(m_settingsToggle);
        }
        if (m_tagModeSwitch) {
            chain.append(static_cast<QWidget*>(m_tagModeSwitch->control()));
        }
        chain += m_panels->focusChain();
        chain += m_table->headerFocusChain();
        chain.append(m_table->listView());
    } else if (m_screen) {
        // The processing and completion screens: their controls in the order they were made.
        for (QWidget* child : m_screen->findChildren<QWidget*>()) {
            if (child->focusPolicy() & Qt::TabFocus) {
                chain.append(child);
            }
        }
    }
    return chain;
}

bool MainWindowView::focusNextPrevChild(bool next)
{
    const QList<QWidget*> chain = focusChain();
    auto takesFocus = [this](const QWidget* widget) {
        return widget->isVisibleTo(this) && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus);
    };
    const qsizetype count = chain.size();
    qsizetype at = chain.indexOf(QApplication::focusWidget());
    if (count == 0 || (at < 0 && QApplication::focusWidget() && isAncestorOf(QApplication::focusWidget()) &&
                       !m_content->isAncestorOf(QApplication::focusWidget()))) {
        return QWidget::focusNextPrevChild(next);
    }
    if (at < 0) {
        at = next ? count - 1 : 0;
    }
    for (qsizetype step = 1; step <= count; ++step) {
        QWidget* candidate = chain.at(((at + (next ? step : -step)) % count + count) % count);
        if (takesFocus(candidate)) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            if (auto* scroll = qobject_cast<QScrollArea*>(m_screen)) {
                scroll->ensureWidgetVisible(candidate);
            }
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

void MainWindowView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!m_dropZone || m_model->screenState() != AppScreenState::idle ||
        !ImportDropZoneView::accepts(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    m_dropZone->setDragOver(true);
}

void MainWindowView::dragMoveEvent(QDragMoveEvent* event)
{
    if (m_dropZone && m_model->screenState() == AppScreenState::idle) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void MainWindowView::dragLeaveEvent(QDragLeaveEvent* event)
{
    if (m_dropZone) {
        m_dropZone->setDragOver(false);
    }
    QWidget::dragLeaveEvent(event);
}

void MainWindowView::dropEvent(QDropEvent* event)
{
    if (!m_dropZone || m_model->screenState() != AppScreenState::idle) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    m_dropZone->drop(event->mimeData());
}

void MainWindowView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_firstShown) {
        m_firstShown = true;
        m_controller->restoreOutputFolder();
        QTimer::singleShot(0, this, &MainWindowView::fitFrameWithin);
    }
}

void MainWindowView::closeEvent(QCloseEvent* event)
{
    if (m_controller->isProcessingRunActive()) {
        const bool stop = m_confirmQuit ? m_confirmQuit() : [this] {
            // No icon: the buttons say what each answer does, and Qt's question bubble looks out of place.
            QMessageBox question(QMessageBox::NoIcon, windowTitle(), L::stopProcessingAndQuit(), QMessageBox::NoButton,
                                 this);
            question.setObjectName(QStringLiteral("quitQuestion"));
            QPushButton* stopButton = question.addButton(L::stopAndQuit(), QMessageBox::DestructiveRole);
            QPushButton* keep = question.addButton(L::keepProcessing(), QMessageBox::RejectRole);
            question.setDefaultButton(keep);
            question.setEscapeButton(keep);
            question.exec();
            return question.clickedButton() == stopButton;
        }();
        if (!stop) {
            event->ignore();
            return;
        }
        // The running renders end at once and remove their partial files; the
        // controller waits for them before it goes.
        m_model->cancelProcessing();
    }
    QWidget::closeEvent(event);
}

void MainWindowView::showLicenses()
{
    // A fresh sheet each time: no licence open.
    auto* sheet = new LicensesView(BuildInfo::builtInLicenses(), AppPaths::path(), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

void MainWindowView::showAbout()
{
    auto* sheet = new AboutView(this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

void MainWindowView::rebuildContent()
{
    if (m_content) {
        // Out of the tree at once, deleted later: the language menu that asked
        // for this may still be on the stack.
        m_layout->removeWidget(m_content);
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
        m_screen = nullptr;
    }
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("windowContent"));
    auto* layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_toolbar = new AppToolbarView(m_content);
    connect(m_toolbar, &AppToolbarView::processRequested, this, &MainWindowView::startProcessing);
    connect(m_toolbar, &AppToolbarView::licensesRequested, this, &MainWindowView::showLicenses);
    connect(m_toolbar, &AppToolbarView::aboutRequested, this, &MainWindowView::showAbout);
    layout->addWidget(m_toolbar);

    m_screenHost = new QWidget(m_content);
    m_screenHost->setObjectName(QStringLiteral("screenArea"));
    m_screenLayout = new QVBoxLayout(m_screenHost);
    m_screenLayout->setContentsMargins(0, 0, 0, 0);
    m_screenLayout->setSpacing(0);
    layout->addWidget(m_screenHost, 1);

    m_footer = new FooterStatusBarView(m_content);
    layout->addWidget(m_footer);

    m_layout->addWidget(m_content);
    m_settingsToggle = nullptr;
    m_idleColumn = nullptr;
    showScreen(false);
    refreshChrome();
}

QWidget* MainWindowView::createScreen()
{
    switch (m_model->screenState()) {
    case AppScreenState::idle:
        return createIdleScreen();
    case AppScreenState::processing:
        return createProcessingScreen();
    case AppScreenState::completed:
        if (m_controller->completionSummary()) {
            return createCompletionScreen();
        }
        break;
    }
    auto* empty = new QWidget;
    empty->setObjectName(QStringLiteral("emptyScreen"));
    return empty;
}

QWidget* MainWindowView::createIdleScreen()
{
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("idleScreen"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Tab goes to the controls; the page scrolls to show them.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always shown: the width offered to the panels does not jump with the content's height.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("idleColumn"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(20);

    BatchController* vm = m_controller;
    m_dropZone = new ImportDropZoneView(column);
    connect(m_dropZone, &ImportDropZoneView::selectFilesRequested, m_model, &WindowModel::selectFiles);
    connect(m_dropZone, &ImportDropZoneView::selectFolderRequested, m_model, &WindowModel::selectFolder);
    connect(m_dropZone, &ImportDropZoneView::importURLsRequested, vm, &BatchController::importURLs);
    connect(m_dropZone, &ImportDropZoneView::analyzeRequested, vm, &BatchController::analyzeQueue);
    connect(m_dropZone, &ImportDropZoneView::removeSelectedRequested, m_model, &WindowModel::removeSelected);
    connect(m_dropZone, &ImportDropZoneView::clearQueueRequested, vm, &BatchController::clearQueue);
    layout->addWidget(m_dropZone);

    m_settingsToggle = new QPushButton(column);
    m_settingsToggle->setObjectName(QStringLiteral("settingsToggle"));
    m_settingsToggle->setFlat(true);
    m_settingsToggle->setCursor(Qt::PointingHandCursor);
    m_settingsToggle->setFont(SVTheme::font(12));
    // A card-like strip, so the folded panels read as something to open.
    m_settingsToggle->setStyleSheet(
        u"QPushButton { text-align: left; padding: 9px 14px; color: %1; background: %2; border: 1px solid %3;"
        " border-radius: 10px; }"
        "QPushButton:hover { background: %4; }"
        "QPushButton:pressed { background: %5; }"_s.arg(SVTheme::text().name(), SVTheme::panel().name(),
                                                        SVTheme::border().name(), SVTheme::btnBg().name(),
                                                        SVTheme::bg().name()));
    m_settingsToggle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    connect(m_settingsToggle, &QPushButton::clicked, this, [this] {
        m_settingsOpenChoice = !(m_panels && m_panels->isVisibleTo(m_idleColumn));
        updateSettingsFold();
    });
    // The mode switch shares the strip's row, right above the panels, so the queue loses no height to it.
    auto* settingsRow = new QHBoxLayout;
    settingsRow->setSpacing(12);
    settingsRow->addWidget(m_settingsToggle, 1);
    m_tagModeSwitch = new TagModeSwitchView(vm, column);
    settingsRow->addWidget(m_tagModeSwitch, 0, Qt::AlignVCenter);
    layout->addLayout(settingsRow);

    m_panels = new SettingsPanelsView(m_model, column);
    connect(m_panels, &SettingsPanelsView::validityChanged, this, &MainWindowView::refreshChrome);
    layout->addWidget(m_panels);

    auto* table = new QueueTableView(m_model, column);
    m_table = table;
    connect(table, &QueueTableView::toggleSelectRequested, m_model, &WindowModel::toggleSelection);
    connect(table, &QueueTableView::selectRequested, m_model, &WindowModel::selectItems);
    connect(table, &QueueTableView::toggleSelectAllRequested, m_model, &WindowModel::toggleSelectAll);
    connect(table, &QueueTableView::removeRequested, vm, &BatchController::removeItem);
    connect(table, &QueueTableView::detailsRequested, this, &MainWindowView::openDetails);
    connect(table, &QueueTableView::overviewRequested, this, &MainWindowView::openOverview);
    layout->addWidget(table, 1);
    // Holds the content up when the queue is empty and its table keeps its own height.
    layout->addStretch(0);

    m_idleColumn = column;
    scroll->viewport()->installEventFilter(this);
    scroll->setWidget(column);
    scroll->viewport()->setAutoFillBackground(false);
    column->setAutoFillBackground(false);
    return scroll;
}

QWidget* MainWindowView::createProcessingScreen()
{
    auto* screen = new ProcessingView;
    BatchController* vm = m_controller;
    auto update = [this, screen, vm] {
        screen->setProgress(vm->processedCount(), m_model->effectiveTargetIDs().size(), vm->currentFileName());
        screen->setCanCancel(vm->isProcessingRunActive());
        showRunProgress(screen);
    };
    update();
    connect(vm, &BatchController::processedCountChanged, screen, update);
    connect(vm, &BatchController::currentFileNameChanged, screen, update);
    connect(m_model, &WindowModel::processingFinished, screen, update);
    connect(m_model, &WindowModel::selectedIDsChanged, screen, update);
    connect(vm, &BatchController::queueChanged, screen, update);
    connect(screen, &ProcessingView::cancelRequested, m_model, &WindowModel::cancelProcessing);
    return screen;
}

QWidget* MainWindowView::createCompletionScreen()
{
    auto* screen = new CompletionView;
    BatchController* vm = m_controller;
    auto update = [this, screen, vm] {
        if (vm->completionSummary()) {
            screen->setSummary(*vm->completionSummary());
        }
        // The run's failed and warned files: their reasons stay in view until the next batch.
        QList<CompletionView::AttentionEntry> attention;
        const QList<QUuid> runIDs = m_model->effectiveTargetIDs();
        const QSet<QUuid> run(runIDs.cbegin(), runIDs.cend());
        for (const AudioFileItem& entry : vm->queue()) {
            const ProcessingStatus::Kind kind = entry.status.kind();
            if (run.contains(entry.id) &&
                (kind == ProcessingStatus::Kind::failed || kind == ProcessingStatus::Kind::warning)) {
                attention.append(
                    {entry.id, entry.fileName(), kind == ProcessingStatus::Kind::failed, StatusText::message(entry)});
            }
        }
        // Against a spec: how many outputs meet it; the others are listed with what they missed.
        const std::optional<DeliverySpec>& spec = vm->settings().deliverySpec;
        qint64 checked = 0;
        qint64 meeting = 0;
        for (const AudioFileItem& entry : vm->queue()) {
            if (!spec || !run.contains(entry.id) || !entry.result || !entry.result->delivery) {
                continue;
            }
            ++checked;
            if (entry.result->delivery->pass()) {
                ++meeting;
                continue;
            }
            const QString missed = DeliveryCheck::failuresText(*spec, *entry.result->delivery);
            const auto listed = std::find_if(attention.begin(), attention.end(),
                                             [&entry](const auto& attended) { return attended.id == entry.id; });
            if (listed != attention.end()) {
                listed->message += QStringLiteral("; ") + missed;
            } else {
                attention.append({entry.id, entry.fileName(), false, missed});
            }
        }
        screen->setSpecVerdict(checked > 0 ? L::meetSpec(meeting, checked, spec->name) : QString(), meeting == checked);
        screen->setAttentionEntries(attention);
        QList<AudioFileItem> runItems;
        for (const AudioFileItem& entry : vm->queue()) {
            if (run.contains(entry.id)) {
                runItems.append(entry);
            }
        }
        screen->setOverview(BatchOverviewView::entriesFor(runItems), vm->settings().effectiveTargetLUFS());
        screen->setCanRevealOutputFolder(vm->settings().outputFolderURL.has_value());
    };
    update();
    connect(vm, &BatchController::completionSummaryChanged, screen, update);
    connect(vm, &BatchController::settingsChanged, screen, update);
    connect(screen, &CompletionView::revealOutputFolderRequested, this, &MainWindowView::revealOutputFolder);
    // A failed export is said on the screen; the next attempt starts without it.
    connect(vm, &BatchController::reportExportFailed, screen, &CompletionView::setReportError);
    connect(vm, &BatchController::reportExported, screen,
            [screen](const QUrl& target) { screen->showReportSaved(target.toLocalFile()); });
    connect(m_model, &WindowModel::outputFolderRevealFailed, screen,
            [screen] { screen->setRevealError(L::revealFailed()); });
    connect(screen, &CompletionView::exportReportRequested, m_model, [screen, model = m_model] {
        screen->setReportError({});
        model->exportReport();
    });
    connect(screen, &CompletionView::processNewFilesRequested, m_model, &WindowModel::startNewBatch);
    connect(screen, &CompletionView::detailsRequested, this, &MainWindowView::openDetails);
    return screen;
}

void MainWindowView::showScreen(bool animated)
{
    QWidget* outgoing = m_screen;
    QPixmap outgoingImage;
    const bool fade = animated && outgoing && outgoing->isVisible() && isVisible();
    if (fade) {
        outgoingImage = outgoing->grab();
    }
    if (outgoing) {
        m_screenLayout->removeWidget(outgoing);
        outgoing->deleteLater();
        outgoing->hide();
    }
    m_screen = createScreen();
    m_screen->setParent(m_screenHost);
    m_screenLayout->addWidget(m_screen);
    m_screen->show();
    refreshChrome();
    if (!fade) {
        return;
    }

    // The old screen fades out over the new one as the new one fades in.
    auto* ghost = new QLabel(m_screenHost);
    ghost->setObjectName(QStringLiteral("screenFade"));
    ghost->setPixmap(outgoingImage);
    ghost->setGeometry(m_screenHost->rect());
    ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* ghostOpacity = new QGraphicsOpacityEffect(ghost);
    ghost->setGraphicsEffect(ghostOpacity);
    ghost->show();
    ghost->raise();
    auto* incomingOpacity = new QGraphicsOpacityEffect(m_screen);
    incomingOpacity->setOpacity(0);
    m_screen->setGraphicsEffect(incomingOpacity);
    QPointer<QWidget> incoming = m_screen;

    auto* animation = new QVariantAnimation(ghost);
    animation->setDuration(fadeMs);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    connect(animation, &QVariantAnimation::valueChanged, ghost,
            [ghostOpacity, incomingOpacity, incoming](const QVariant& value) {
                ghostOpacity->setOpacity(1.0 - value.toReal());
                if (incoming) {
                    incomingOpacity->setOpacity(value.toReal());
                }
            });
    connect(animation, &QVariantAnimation::finished, ghost, [ghost, incoming] {
        if (incoming) {
            incoming->setGraphicsEffect(nullptr);
        }
        ghost->deleteLater();
    });
    animation->start();
}

void MainWindowView::scheduleRefresh()
{
    if (m_refreshPending) {
        return;
    }
    m_refreshPending = true;
    QTimer::singleShot(0, this, [this] {
        m_refreshPending = false;
        refreshChrome();
    });
}

QString MainWindowView::statusText() const
{
    const BatchController* vm = m_controller;
    switch (m_model->screenState()) {
    case AppScreenState::idle:
        if (vm->isAnalyzing()) {
            return L::analyzingProgress(vm->analysisProgress().done, vm->analysisProgress().total);
        }
        return L::filesReady(vm->queue().size() - m_model->unreadableCount());
    case AppScreenState::processing:
        return L::processingProgress(vm->processedCount(), m_model->effectiveTargetIDs().size());
    case AppScreenState::completed:
        return LanguageManager::pick(QStringLiteral("Complete"), QStringLiteral("Готово"));
    }
    return {};
}

void MainWindowView::refreshChrome()
{
    if (!m_toolbar) {
        return;
    }
    const BatchController* vm = m_controller;
    m_toolbar->setStatusText(statusText());
    m_toolbar->setProcessButtonTitle(m_model->processButtonTitle());
    const QString blocked = processBlockedReason();
    m_toolbar->setCanProcess(blocked.isEmpty());
    m_toolbar->setShowProcessButton(m_model->screenState() == AppScreenState::idle);
    m_toolbar->setProcessToolTip(
        blocked.isEmpty() ? Shortcuts::tooltip(m_model->processButtonTitle(), Shortcuts::process()) : blocked);

    m_footer->setLeadingText(L::files(vm->queue().size()));
    // The reason shows only where the process button is.
    m_footer->setNoteText(m_model->screenState() == AppScreenState::idle ? blocked : QString());
    const std::optional<QUrl>& folder = vm->settings().outputFolderURL;
    // Tag mode writes into the files themselves: no output folder to name.
    m_footer->setTrailingText(vm->settings().writeTags ? L::writeTagsMode()
                              : folder                 ? folder->toLocalFile()
                                                       : L::noOutputFolder());

    if (m_dropZone) {
        ImportDropZoneView::State state;
        state.fileCount = vm->queue().size();
        state.folderCount = vm->folderCount();
        state.importNotice = vm->importNotice();
        state.canAnalyze = m_model->hasUnanalyzedFiles();
        state.isAnalyzing = vm->isAnalyzing();
        state.hasSelection = !m_model->selectedIDs().isEmpty();
        m_dropZone->setState(state);
    }
    updateSettingsFold();
}

bool MainWindowView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && m_idleColumn && watched == m_idleColumn->parentWidget()) {
        updateSettingsFold();
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindowView::updateSettingsFold()
{
    if (!m_settingsToggle || !m_panels || !m_table || !m_dropZone || !m_idleColumn) {
        return;
    }
    const int rows = static_cast<int>(m_controller->queue().size());
    // The user's choice holds while the queue stays empty, or stays filled.
    if ((rows > 0) != m_foldHadFiles) {
        m_foldHadFiles = rows > 0;
        m_settingsOpenChoice.reset();
    }
    bool open = true;
    if (m_panels->invalidReason().isEmpty()) {
        // Open when the panels leave the queue a few rows (or its empty line) in view, or when the user opened them.
        const auto* layout = static_cast<QVBoxLayout*>(m_idleColumn->layout());
        const QMargins margins = layout->contentsMargins();
        const int queue = rows > 0 ? m_table->heightForRows(std::min(rows, QueueTableView::minimumVisibleRows))
                                   : m_table->sizeHint().height();
        const int needed = margins.top() + margins.bottom() + m_dropZone->sizeHint().height() +
                           m_settingsToggle->sizeHint().height() + m_panels->sizeHint().height() + queue +
                           3 * layout->spacing();
        const QWidget* viewport = m_idleColumn->parentWidget();
        open = m_settingsOpenChoice.value_or(viewport && needed <= viewport->height());
    }
    m_settingsToggle->setText((open ? u"\u25BE  "_s : u"\u25B8  "_s) + settingsSummary());
    m_settingsToggle->setToolTip(open ? L::hideSettings() : L::showSettings());
    if (m_panels->isVisibleTo(m_idleColumn) != open) {
        m_panels->setVisible(open);
    }
}

QString MainWindowView::settingsSummary() const
{
    const ProcessingSettings& settings = m_controller->settings();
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

QString MainWindowView::processBlockedReason() const
{
    const BatchController* vm = m_controller;
    if (m_model->canProcess()) {
        return m_panels && m_model->screenState() == AppScreenState::idle ? m_panels->invalidReason() : QString();
    }
    if (vm->isProcessingRunActive()) {
        return L::processRunInProgress();
    }
    if (m_model->effectiveTargetIDs().isEmpty()) {
        return L::processNeedsReadyFiles();
    }
    if (vm->settings().outputFolderURL && !vm->isOutputWritable()) {
        return L::warnNotWritable();
    }
    return L::processNeedsOutputFolder();
}

void MainWindowView::startProcessing()
{
    if (m_panels && !m_panels->commitEdits()) {
        refreshChrome();
        return;
    }
    if (!m_model->canProcess()) {
        return;
    }
    if (m_controller->settings().writeTags && !m_model->tagModeConfirmed()) {
        const bool accepted = m_confirmTags ? m_confirmTags() : [this] {
            QMessageBox question(QMessageBox::Question, L::tagConfirmationTitle(), L::tagConfirmation(),
                                 QMessageBox::NoButton, this);
            question.setObjectName(QStringLiteral("tagQuestion"));
            QPushButton* write = question.addButton(L::tagConfirmationAccept(), QMessageBox::AcceptRole);
            QPushButton* cancel = question.addButton(QMessageBox::Cancel);
            question.setDefaultButton(write);
            question.setEscapeButton(cancel);
            question.exec();
            return question.clickedButton() == write;
        }();
        if (!accepted) {
            return;
        }
        m_model->confirmTagMode();
    }
    m_model->process();
}

void MainWindowView::openDetails(const QUuid& id)
{
    const AudioFileItem* item = m_controller->item(id);
    if (!item || m_detailSheet) {
        return;
    }
    // The sheet keeps its own copy: later queue changes do not reach it.
    // The gain a run would apply now: the planner's, album gain included.
    std::optional<double> plannedGain;
    const ProcessingSettings& settings = m_controller->settings();
    if (const std::optional<JobPlanner::Job> job = m_model->plannedJob(id); job && job->gainPlan) {
        plannedGain = job->gainPlan->plannedGain;
    }
    m_detailSheet =
        new ItemDetailView(*item, this, plannedGain,
                           LoudnessPlotData::forItem(*item, settings.effectiveTargetLUFS(), settings.truePeakCeiling),
                           m_model->services().panelPresenter);
    m_detailSheet->setAttribute(Qt::WA_DeleteOnClose);
    m_detailSheet->setPalette(SVTheme::darkPalette());
    m_detailSheet->open();
}

void MainWindowView::placeWithin(const QRect& available)
{
    // Never larger than the screen, so the toolbar's Process button is always on it; below the
    // smallest size the screens scroll.
    const QSize smallest = QSize(800, 560).boundedTo(available.size());
    setMinimumSize(smallest);
    const QSize size = QSize(980, 720).boundedTo(available.size());
    resize(size);
    QRect frame(QPoint(), size);
    frame.moveCenter(available.center());
    move(frame.topLeft());
    m_placement = available;
}

void MainWindowView::fitFrameWithin()
{
    // The frame is known once the window is shown: the title bar must stay on the screen too.
    if (!m_placement) {
        return;
    }
    const QRect available = *m_placement;
    const QSize frameExtra = frameGeometry().size() - size();
    const QSize room = available.size() - frameExtra;
    if (width() > room.width() || height() > room.height()) {
        setMinimumSize(minimumSize().boundedTo(room));
        resize(size().boundedTo(room));
    }
    QRect frame(frameGeometry().topLeft(), size() + frameExtra);
    if (!available.contains(frame)) {
        frame.moveCenter(available.center());
        frame.moveTopLeft(QPoint(std::max(frame.left(), available.left()), std::max(frame.top(), available.top())));
        move(frame.topLeft());
    }
}

void MainWindowView::setLauncherEntry(std::unique_ptr<LauncherEntry> entry)
{
    m_launcher = std::move(entry);
}

void MainWindowView::followRun()
{
    const bool processing = m_model->screenState() == AppScreenState::processing;
    if (processing && !m_followingRun) {
        m_runProgress.start(m_model->effectiveTargetIDs().size());
    }
    m_followingRun = processing;
    if (!processing) {
        // Whatever still ran has stopped with the run; what was shown stays.
        for (const QUuid& id : QList<QUuid>(m_runProgress.running())) {
            m_runProgress.setRunning(id, false);
        }
        if (m_launcher) {
            m_launcher->clear();
        }
    }
}

void MainWindowView::showRunProgress(ProcessingView* screen)
{
    if (!screen) {
        screen = qobject_cast<ProcessingView*>(m_screen);
    }
    if (screen) {
        QList<ProcessingView::RunningFile> files;
        for (const QUuid& id : m_runProgress.running()) {
            if (const AudioFileItem* item = m_controller->item(id)) {
                files.append({id, item->fileName(), m_runProgress.fraction(id).value_or(0)});
            }
        }
        screen->setRunningFiles(files);
        screen->setOverallFraction(m_runProgress.overall());
    }
    if (m_launcher && m_controller->isProcessingRunActive()) {
        m_launcher->show(m_runProgress.overall(), m_runProgress.remaining());
    }
}

void MainWindowView::openOverview()
{
    if (m_overviewSheet || m_detailSheet) {
        return;
    }
    auto* sheet = new QDialog(this);
    m_overviewSheet = sheet;
    sheet->setObjectName(QStringLiteral("batchOverviewSheet"));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setWindowTitle(
        LanguageManager::pick(QStringLiteral("Loudness Overview"), QStringLiteral("Обзор громкости")));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setPalette(SVTheme::darkPalette());
    sheet->setFixedSize(640, 360);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(sheet->windowTitle(), sheet);
    title->setFont(SVTheme::font(13, QFont::DemiBold));
    header->addWidget(title, 1);
    auto* done = new QPushButton(LanguageManager::pick(QStringLiteral("Done"), QStringLiteral("Готово")), sheet);
    done->setObjectName(QStringLiteral("doneButton"));
    SVOutlinedButtonStyle::apply(done);
    connect(done, &QPushButton::clicked, sheet, &QDialog::accept);
    header->addWidget(done);
    layout->addLayout(header);
    auto* view = new BatchOverviewView(sheet);
    view->setEntries(BatchOverviewView::entriesFor(m_controller->queue()),
                     m_controller->settings().effectiveTargetLUFS());
    layout->addWidget(view, 1);
    // One sheet at a time: the overview gives way to the file's own.
    connect(view, &BatchOverviewView::detailsRequested, this, [this, sheet](const QUuid& id) {
        sheet->close();
        openDetails(id);
    });
    sheet->open();
}

void MainWindowView::revealOutputFolder()
{
    const std::optional<QUrl>& folder = m_controller->settings().outputFolderURL;
    if (folder && m_model->services().folderRevealer) {
        QPointer<QWidget> screen = m_screen;
        m_model->services().folderRevealer->revealFolder(*folder, [screen] {
            if (auto* completion = qobject_cast<CompletionView*>(screen.data())) {
                completion->setRevealError(L::revealFailed());
            }
        });
    }
}
