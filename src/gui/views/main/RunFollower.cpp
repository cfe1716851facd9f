#include "RunFollower.h"

#include "ProcessingView.h"

#include "controller/BatchController.h"
#include "platform/LauncherEntry.h"
#include "window/WindowModel.h"

RunFollower::RunFollower(WindowModel* window, QObject* parent)
    : QObject(parent)
    , m_window(window)
{
    BatchController* vm = window->controller();
    // Before the screen is built: the processing screen reads the run's progress.
    connect(window, &WindowModel::screenStateChanged, this, &RunFollower::follow);
    connect(vm, &BatchController::queueItemChanged, this, [this, vm](int row) {
        if (m_following && row >= 0 && row < vm->queue().size()) {
            const AudioFileItem& item = vm->queue().at(row);
            m_progress.setRunning(item.id, item.status.kind() == ProcessingStatus::Kind::processing);
            show();
        }
    });
    connect(vm, &BatchController::itemProgressChanged, this, [this](const QUuid& id, double fraction) {
        if (m_following) {
            m_progress.setFraction(id, fraction);
            show();
        }
    });
    connect(vm, &BatchController::processedCountChanged, this, [this, vm] {
        if (m_following) {
            m_progress.setDone(vm->processedCount());
            show();
        }
    });
    connect(window, &WindowModel::processingFinished, this, [this] {
        if (m_launcher) {
            m_launcher->clear();
        }
    });
}

RunFollower::~RunFollower() = default;

void RunFollower::setLauncherEntry(std::unique_ptr<LauncherEntry> entry)
{
    m_launcher = std::move(entry);
}

void RunFollower::follow()
{
    const bool processing = m_window->screenState() == AppScreenState::processing;
    if (processing && !m_following) {
        m_progress.start(m_window->effectiveTargetIDs().size());
    }
    m_following = processing;
    if (!processing) {
        // Whatever still ran has stopped with the run; what was shown stays.
        for (const QUuid& id : QList<QUuid>(m_progress.running())) {
            m_progress.setRunning(id, false);
        }
        if (m_launcher) {
            m_launcher->clear();
        }
    }
}

void RunFollower::show(ProcessingView* screen)
{
    if (!screen) {
        screen = m_screen;
    }
    const BatchController* vm = m_window->controller();
    if (screen) {
        QList<ProcessingView::RunningFile> files;
        for (const QUuid& id : m_progress.running()) {
            if (const AudioFileItem* item = vm->item(id)) {
                files.append({id, item->fileName(), m_progress.fraction(id).value_or(0)});
            }
        }
        screen->setRunningFiles(files);
        screen->setOverallFraction(m_progress.overall());
    }
    if (m_launcher && vm->isProcessingRunActive()) {
        m_launcher->show(m_progress.overall(), m_progress.remaining());
    }
}
