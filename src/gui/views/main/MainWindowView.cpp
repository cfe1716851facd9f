#include "MainWindowView.h"

#include "AppToolbarView.h"
#include "BatchOverviewSheet.h"
#include "CompletionScreen.h"
#include "FooterStatusBarView.h"
#include "IdleScreenView.h"
#include "ImportDropZoneView.h"
#include "ProcessingView.h"
#include "RunFollower.h"
#include "ScreenFade.h"
#include "Shortcuts.h"
#include "WindowQuestions.h"

#include "base/AppPaths.h"
#include "controller/BatchController.h"
#include "controller/BuildInfo.h"
#include "loudness/NormalizationPlan.h"
#include "platform/LauncherEntry.h"
#include "text/L.h"
#include "text/LanguageManager.h"
#include "theme/style/SVTheme.h"
#include "views/queue/ItemDetailView.h"
#include "views/settings/SettingsPanelsView.h"
#include "views/sheets/AboutView.h"
#include "views/sheets/LicensesView.h"
#include "window/WindowModel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QIcon>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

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
    m_follower = new RunFollower(model, this);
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
    if (m_model->screenState() == AppScreenState::idle && m_idle) {
        chain += m_idle->focusChain();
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
    if (!m_idle || m_model->screenState() != AppScreenState::idle || !ImportDropZoneView::accepts(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    m_idle->dropZone()->setDragOver(true);
}

void MainWindowView::dragMoveEvent(QDragMoveEvent* event)
{
    if (m_idle && m_model->screenState() == AppScreenState::idle) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void MainWindowView::dragLeaveEvent(QDragLeaveEvent* event)
{
    if (m_idle) {
        m_idle->dropZone()->setDragOver(false);
    }
    QWidget::dragLeaveEvent(event);
}

void MainWindowView::dropEvent(QDropEvent* event)
{
    if (!m_idle || m_model->screenState() != AppScreenState::idle) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    m_idle->dropZone()->drop(event->mimeData());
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
        const bool stop = m_confirmQuit ? m_confirmQuit() : WindowQuestions::stopAndQuit(this);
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
        m_follower->setScreen(nullptr);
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
    auto* screen = new IdleScreenView(m_model);
    m_idle = screen;
    connect(screen, &IdleScreenView::validityChanged, this, &MainWindowView::refreshChrome);
    connect(screen, &IdleScreenView::detailsRequested, this, &MainWindowView::openDetails);
    connect(screen, &IdleScreenView::overviewRequested, this, &MainWindowView::openOverview);
    return screen;
}

QWidget* MainWindowView::createProcessingScreen()
{
    auto* screen = new ProcessingView;
    BatchController* vm = m_controller;
    auto update = [this, screen, vm] {
        screen->setProgress(vm->processedCount(), m_model->effectiveTargetIDs().size(), vm->currentFileName());
        screen->setCanCancel(vm->isProcessingRunActive());
        m_follower->show(screen);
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
    auto* screen = new CompletionScreen(m_model);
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
    m_follower->setScreen(qobject_cast<ProcessingView*>(m_screen));
    m_screen->setParent(m_screenHost);
    m_screenLayout->addWidget(m_screen);
    m_screen->show();
    refreshChrome();
    if (fade) {
        ScreenFade::crossFade(m_screenHost, outgoingImage, m_screen);
    }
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

    if (m_idle) {
        m_idle->refresh();
    }
}

QString MainWindowView::processBlockedReason() const
{
    const BatchController* vm = m_controller;
    if (m_model->canProcess()) {
        return m_idle && m_model->screenState() == AppScreenState::idle ? m_idle->panels()->invalidReason() : QString();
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
    if (m_idle && !m_idle->panels()->commitEdits()) {
        refreshChrome();
        return;
    }
    if (!m_model->canProcess()) {
        return;
    }
    if (m_controller->settings().writeTags && !m_model->tagModeConfirmed()) {
        const bool accepted = m_confirmTags ? m_confirmTags() : WindowQuestions::writeTags(this);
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
    m_follower->setLauncherEntry(std::move(entry));
}

const RunProgress& MainWindowView::runProgress() const
{
    return m_follower->progress();
}

void MainWindowView::openOverview()
{
    if (m_overviewSheet || m_detailSheet) {
        return;
    }
    auto* sheet = new BatchOverviewSheet(BatchOverviewView::entriesFor(m_controller->queue()),
                                         m_controller->settings().effectiveTargetLUFS(), this);
    m_overviewSheet = sheet;
    connect(sheet, &BatchOverviewSheet::detailsRequested, this, &MainWindowView::openDetails);
    sheet->open();
}
