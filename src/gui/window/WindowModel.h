#pragma once

#include "loudness/JobPlanner.h"
#include "model/AppScreenState.h"
#include "window/WindowServices.h"

#include <QObject>
#include <QSet>
#include <QUuid>

#include <optional>

class BatchController;

// What the window shows over the controller: its screen, the selection, the Process button, and the
// gestures that go through a panel, the support window or the file manager. It observes the
// controller and turns those gestures into its calls; the controller knows nothing of it.
class WindowModel : public QObject {
    Q_OBJECT

public:
    WindowModel(BatchController* controller, WindowServices services, QObject* parent = nullptr);

    BatchController* controller() const { return m_controller; }
    const WindowServices& services() const { return m_services; }

    AppScreenState screenState() const { return m_screenState; }
    const QSet<QUuid>& selectedIDs() const { return m_selectedIDs; }
    // The files Process takes: the selection, else the queue, without those whose analysis failed.
    QList<QUuid> effectiveTargetIDs() const;
    qint64 unreadableCount() const;
    bool allSelected() const;
    bool hasUnanalyzedFiles() const;
    QString processButtonTitle() const;
    bool canProcess() const;
    // Tag mode changes the user's own files: the window asks once, then remembers the answer for this user.
    bool tagModeConfirmed() const;
    void confirmTagMode();
    // The job a run of the whole queue would give item `id`, its gain plan included; planned without an output
    // folder too (into a placeholder one), since the plan does not depend on it.
    std::optional<JobPlanner::Job> plannedJob(const QUuid& id) const;
    // The user's own open or closed choice for the settings panels, until the queue is emptied or filled.
    const std::optional<bool>& settingsPanelsChoice() const { return m_panelsChoice; }
    void chooseSettingsPanels(bool open) { m_panelsChoice = open; }

    // The selection.
    void toggleSelection(const QUuid& id);
    // Adds the queued ones of `ids` to the selection in one change (a Shift range).
    void selectItems(const QList<QUuid>& ids);
    void toggleSelectAll();
    void removeSelected();

    // Gestures through a panel.
    void selectFiles();
    void selectFolder();
    void chooseOutputFolder();
    // Asks for a target file and delivers to it; none when cancelled or taken, else why the file is no delivery target.
    std::optional<QString> loadDeliverySpecFile();
    // Asks for a file in the save panel, then exports there.
    void exportReport();

    // Runs the selection, unless a finished run still waits on the processing screen.
    void process();
    void cancelProcessing();
    void startNewBatch();

Q_SIGNALS:
    void screenStateChanged();
    void selectedIDsChanged();
    // The controller's, passed on before the support window is asked for.
    void processingFinished(bool cancelled);
    // Revealing the output folder when the batch completed showed it nowhere.
    void outputFolderRevealFailed();

private:
    void setScreenState(AppScreenState state);
    void setSelectedIDs(const QSet<QUuid>& ids);
    // Ids no longer in the queue leave the selection; an emptied or first filled queue forgets the panels' choice.
    void followQueue();
    void finishRun(bool cancelled);
    // The support window's completion: moves on only for a finished run that still waits for it.
    void completeFinishedRun();

    BatchController* m_controller;
    WindowServices m_services;
    AppScreenState m_screenState = AppScreenState::idle;
    QSet<QUuid> m_selectedIDs;
    std::optional<bool> m_panelsChoice;
    bool m_queueHadFiles = false;
};
