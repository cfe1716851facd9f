#include "window/WindowModel.h"

#include "controller/BatchController.h"
#include "model/DeliveryCheck.h"
#include "model/SourceAudioFormat.h"
#include "text/L.h"
#include "text/LanguageManager.h"
#include "text/UserSettings.h"

#include <QDir>
#include <QPointer>

#include <algorithm>

namespace {
const QString tagModeConfirmedKey = QStringLiteral("tagModeConfirmed");
}

WindowModel::WindowModel(BatchController* controller, WindowServices services, QObject* parent)
    : QObject(parent)
    , m_controller(controller)
    , m_services(std::move(services))
{
    connect(m_controller, &BatchController::queueChanged, this, &WindowModel::followQueue);
    connect(m_controller, &BatchController::processingStarted, this,
            [this] { setScreenState(AppScreenState::processing); });
    // A run that had nothing to render ends where it began.
    connect(m_controller, &BatchController::processingFoundNoJobs, this,
            [this] { setScreenState(AppScreenState::idle); });
    connect(m_controller, &BatchController::processingFinished, this, &WindowModel::finishRun);
}

QList<QUuid> WindowModel::effectiveTargetIDs() const
{
    return m_controller->effectiveTargetIDs(m_selectedIDs);
}

qint64 WindowModel::unreadableCount() const
{
    const QList<AudioFileItem>& queue = m_controller->queue();
    return std::count_if(queue.cbegin(), queue.cend(), &BatchController::isUnreadable);
}

bool WindowModel::allSelected() const
{
    return !m_controller->queue().isEmpty() && m_selectedIDs.size() == m_controller->queue().size();
}

bool WindowModel::hasUnanalyzedFiles() const
{
    const QList<AudioFileItem>& queue = m_controller->queue();
    return std::any_of(queue.cbegin(), queue.cend(),
                       [](const AudioFileItem& entry) { return !entry.measurement.has_value(); });
}

QString WindowModel::processButtonTitle() const
{
    const bool empty = m_controller->queue().isEmpty();
    if (m_controller->settings().writeTags && !empty) {
        return L::writeTagsToFiles(effectiveTargetIDs().size());
    }
    if (!m_selectedIDs.isEmpty()) {
        return L::processSelected(effectiveTargetIDs().size());
    }
    if (!empty) {
        return L::processFiles(effectiveTargetIDs().size());
    }
    return LanguageManager::pick(QStringLiteral("Process Files"), QStringLiteral("Обработать файлы"));
}

bool WindowModel::canProcess() const
{
    if (m_controller->isProcessingRunActive()) {
        return false;
    }
    // Tag mode writes into the sources: no output folder takes part.
    const ProcessingSettings& settings = m_controller->settings();
    return !effectiveTargetIDs().isEmpty() &&
           (settings.writeTags || (settings.outputFolderURL.has_value() && m_controller->isOutputWritable()));
}

bool WindowModel::tagModeConfirmed() const
{
    return UserSettings::open(m_controller->services().folderStore->settingsFile())
        ->value(tagModeConfirmedKey)
        .toBool();
}

void WindowModel::confirmTagMode()
{
    UserSettings::open(m_controller->services().folderStore->settingsFile())->setValue(tagModeConfirmedKey, true);
}

std::optional<JobPlanner::Job> WindowModel::plannedJob(const QUuid& id) const
{
    if (!m_controller->item(id)) {
        return std::nullopt;
    }
    // Among the files Process would take, so an album's gain is the one a run gives it.
    QList<QUuid> targets = effectiveTargetIDs();
    if (!targets.contains(id)) {
        targets.clear();
        for (const AudioFileItem& entry : m_controller->queue()) {
            targets.append(entry.id);
        }
    }
    const ProcessingSettings& settings = m_controller->settings();
    const QUrl root = settings.outputFolderURL.value_or(QUrl::fromLocalFile(QDir::tempPath()));
    for (const JobPlanner::Job& job : JobPlanner::plan(m_controller->queue(), targets, settings, root,
                                                       *m_controller->services().outputPathService)) {
        if (job.item.id == id) {
            return job;
        }
    }
    return std::nullopt;
}

void WindowModel::toggleSelection(const QUuid& id)
{
    QSet<QUuid> ids = m_selectedIDs;
    if (!ids.remove(id)) {
        ids.insert(id);
    }
    setSelectedIDs(ids);
}

void WindowModel::selectItems(const QList<QUuid>& ids)
{
    QSet<QUuid> selection = m_selectedIDs;
    for (const QUuid& id : ids) {
        if (m_controller->rowOf(id) >= 0) {
            selection.insert(id);
        }
    }
    setSelectedIDs(selection);
}

void WindowModel::toggleSelectAll()
{
    if (allSelected()) {
        setSelectedIDs({});
        return;
    }
    QSet<QUuid> ids;
    ids.reserve(m_controller->queue().size());
    for (const AudioFileItem& entry : m_controller->queue()) {
        ids.insert(entry.id);
    }
    setSelectedIDs(ids);
}

void WindowModel::removeSelected()
{
    // A copy: the removal prunes the selection while the controller still reads the ids.
    const QSet<QUuid> selected = m_selectedIDs;
    m_controller->removeItems(selected);
    setSelectedIDs({});
}

void WindowModel::selectFiles()
{
    if (m_services.panelPresenter) {
        m_controller->importURLs(m_services.panelPresenter->presentFilePanel(SourceAudioFormats::allRawValues()));
    }
}

void WindowModel::selectFolder()
{
    if (m_services.panelPresenter) {
        m_controller->importURLs(m_services.panelPresenter->presentFolderPanel());
    }
}

void WindowModel::chooseOutputFolder()
{
    if (!m_services.panelPresenter) {
        return;
    }
    if (const std::optional<QUrl> folder = m_services.panelPresenter->presentDestinationFolderPanel()) {
        m_controller->setOutputFolder(*folder);
    }
}

std::optional<QString> WindowModel::loadDeliverySpecFile()
{
    const QList<QUrl> chosen = m_services.panelPresenter
                                   ? m_services.panelPresenter->presentFilePanel({QStringLiteral("json")})
                                   : QList<QUrl>();
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    const auto spec = DeliverySpec::fromFile(chosen.first().toLocalFile());
    if (!spec) {
        return DeliveryCheck::errorText(spec.error());
    }
    m_controller->deliverTo(spec.value());
    return std::nullopt;
}

void WindowModel::exportReport()
{
    const QList<AudioFileItem>& queue = m_controller->queue();
    if (!m_services.panelPresenter ||
        std::none_of(queue.cbegin(), queue.cend(), [](const AudioFileItem& entry) { return entry.result; })) {
        return;
    }
    // The panel opens in the output folder, where the batch's files are.
    const QString name = L::reportFileName();
    const std::optional<QUrl>& folder = m_controller->settings().outputFolderURL;
    const std::optional<QUrl> target = m_services.panelPresenter->presentReportSavePanel(
        folder ? folder->toLocalFile() + u'/' + name : name, m_controller->services().qcReportMaker != nullptr);
    if (target) {
        m_controller->exportReportTo(*target);
    }
}

void WindowModel::process()
{
    if (m_screenState == AppScreenState::processing) {
        return;
    }
    m_controller->process(m_selectedIDs);
}

void WindowModel::cancelProcessing()
{
    // Once the last job has ended there is nothing to cancel: the run waits for its support window.
    if (!m_controller->isProcessingRunActive()) {
        return;
    }
    setScreenState(AppScreenState::idle);
    m_controller->cancelProcessing();
}

void WindowModel::startNewBatch()
{
    m_controller->startNewBatch();
    setScreenState(AppScreenState::idle);
}

void WindowModel::setScreenState(AppScreenState state)
{
    if (m_screenState != state) {
        m_screenState = state;
        Q_EMIT screenStateChanged();
    }
}

void WindowModel::setSelectedIDs(const QSet<QUuid>& ids)
{
    if (m_selectedIDs != ids) {
        m_selectedIDs = ids;
        Q_EMIT selectedIDsChanged();
    }
}

void WindowModel::followQueue()
{
    if (const bool hasFiles = !m_controller->queue().isEmpty(); hasFiles != m_queueHadFiles) {
        m_queueHadFiles = hasFiles;
        m_panelsChoice.reset();
    }
    QSet<QUuid> kept = m_selectedIDs;
    kept.removeIf([this](const QUuid& id) { return m_controller->rowOf(id) < 0; });
    setSelectedIDs(kept);
}

void WindowModel::finishRun(bool cancelled)
{
    if (cancelled) {
        setScreenState(AppScreenState::idle);
    }
    Q_EMIT processingFinished(cancelled);
    if (cancelled) {
        return;
    }
    if (!m_services.supportPresenter) {
        completeFinishedRun();
        return;
    }
    QPointer<WindowModel> self(this);
    m_services.supportPresenter->showSupport([self] {
        if (self) {
            self->completeFinishedRun();
        }
    });
}

void WindowModel::completeFinishedRun()
{
    // A completion that arrives while a newer run renders, or when no finished
    // run waits on the processing screen, belongs to a run that is over.
    if (m_controller->isProcessingRunActive() || m_screenState != AppScreenState::processing ||
        !m_controller->completionSummary()) {
        return;
    }
    setScreenState(AppScreenState::completed);
    const ProcessingSettings& settings = m_controller->settings();
    if (settings.revealOutputWhenComplete && settings.outputFolderURL && m_services.folderRevealer) {
        QPointer<WindowModel> self(this);
        m_services.folderRevealer->revealFolder(*settings.outputFolderURL, [self] {
            if (self) {
                Q_EMIT self->outputFolderRevealFailed();
            }
        });
    }
}
