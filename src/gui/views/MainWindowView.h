#pragma once

#include "ItemDetailView.h"

#include "controller/MainViewModelServices.h"
#include "controller/RunProgress.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>

class AppToolbarView;
class FooterStatusBarView;
class ImportDropZoneView;
class MainViewModel;
class QueueTableView;
class SettingsPanelsView;
class TagModeSwitchView;
class LauncherEntry;
class ProcessingView;
class QDialog;
class QVBoxLayout;

// The one main window: toolbar, the screen of the controller's state, status
// bar. It owns the controller and turns every gesture into one of its calls.
class MainWindowView : public QWidget {
    Q_OBJECT

public:
    explicit MainWindowView(MainViewModelServices services, QWidget* parent = nullptr);
    ~MainWindowView() override;

    MainViewModel* viewModel() const { return m_viewModel; }
    // The open item sheet, if any.
    ItemDetailView* detailSheet() const { return m_detailSheet; }
    QDialog* overviewSheet() const { return m_overviewSheet; }
    // The run's progress goes to the dock through `entry` too.
    void setLauncherEntry(std::unique_ptr<LauncherEntry> entry);
    const RunProgress& runProgress() const { return m_runProgress; }
    // Asked before the window closes during a run; true stops the run and closes.
    // By default a question box; tests answer it themselves.
    void setQuitConfirmation(std::function<bool()> confirm) { m_confirmQuit = std::move(confirm); }
    // Test seam: answers the one-time question before tags are first written.
    void setTagConfirmation(std::function<bool()> confirm) { m_confirmTags = std::move(confirm); }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Files dropped anywhere on the idle screen reach the import zone.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Tab and Backtab walk the reading order (toolbar, import zone, panels, queue).
    bool focusNextPrevChild(bool next) override;

private Q_SLOTS:
    void showLicenses();
    void showAbout();

private:
    QWidget* createIdleScreen();
    QWidget* createProcessingScreen();
    QWidget* createCompletionScreen();
    QWidget* createScreen();

    // Tears the content down and builds it anew, so every text is asked for again.
    void rebuildContent();
    void showScreen(bool animated);
    void refreshChrome();
    // Process, after the one-time question when tags are to be written.
    void startProcessing();
    void scheduleRefresh();
    QString statusText() const;
    void openDetails(const QUuid& id);
    // The queue's measured files as dots; a click opens that file's sheet.
    void openOverview();
    void addShortcuts();
    // Toolbar, import zone, the panels in reading order, the queue; then the other screens' controls.
    QList<QWidget*> focusChain() const;
    // Why the process button is disabled, or nothing when it is not.
    QString processBlockedReason() const;
    void revealOutputFolder();
    void followRun();
    // To `screen`, or the processing screen shown.
    void showRunProgress(ProcessingView* screen = nullptr);

    MainViewModel* m_viewModel;
    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
    AppToolbarView* m_toolbar = nullptr;
    QWidget* m_screenHost = nullptr;
    QVBoxLayout* m_screenLayout = nullptr;
    QWidget* m_screen = nullptr;
    QPointer<ImportDropZoneView> m_dropZone;
    QPointer<SettingsPanelsView> m_panels;
    QPointer<TagModeSwitchView> m_tagModeSwitch;
    QPointer<QueueTableView> m_table;
    FooterStatusBarView* m_footer = nullptr;
    QPointer<ItemDetailView> m_detailSheet;
    QPointer<QDialog> m_overviewSheet;
    RunProgress m_runProgress;
    bool m_followingRun = false;
    std::unique_ptr<LauncherEntry> m_launcher;
    std::function<bool()> m_confirmQuit;
    std::function<bool()> m_confirmTags;
    bool m_firstShown = false;
    bool m_refreshPending = false;
};
