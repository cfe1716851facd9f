#pragma once

#include "controller/BatchControllerServices.h"
#include "controller/RunProgress.h"
#include "views/queue/ItemDetailView.h"
#include "window/WindowServices.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>

class AppToolbarView;
class FooterStatusBarView;
class IdleScreenView;
class BatchController;
class WindowModel;
class LauncherEntry;
class RunFollower;
class ProcessingView;
class QDialog;
class QPushButton;
class QVBoxLayout;

// The one main window: toolbar, the screen of the window model's state, status
// bar. It owns the controller and its window model and turns every gesture into one of their calls.
class MainWindowView : public QWidget {
    Q_OBJECT

public:
    MainWindowView(BatchControllerServices services, WindowServices window, QWidget* parent = nullptr);
    ~MainWindowView() override;

    BatchController* controller() const { return m_controller; }
    WindowModel* model() const { return m_model; }
    // The open item sheet, if any.
    ItemDetailView* detailSheet() const { return m_detailSheet; }
    QDialog* overviewSheet() const { return m_overviewSheet; }
    // The first size and place on a screen whose free area is `available`: 980×720 where it fits.
    void placeWithin(const QRect& available);
    // The run's progress goes to the dock through `entry` too.
    void setLauncherEntry(std::unique_ptr<LauncherEntry> entry);
    const RunProgress& runProgress() const;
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
    void fitFrameWithin();
    // Every way of starting a run: the fields being edited are stored first, and an invalid one stops it; tags are
    // written only after the one-time question.
    void startProcessing();

    BatchController* m_controller;
    WindowModel* m_model;
    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
    AppToolbarView* m_toolbar = nullptr;
    QWidget* m_screenHost = nullptr;
    QVBoxLayout* m_screenLayout = nullptr;
    QWidget* m_screen = nullptr;
    QPointer<IdleScreenView> m_idle;
    FooterStatusBarView* m_footer = nullptr;
    QPointer<ItemDetailView> m_detailSheet;
    QPointer<QDialog> m_overviewSheet;
    RunFollower* m_follower = nullptr;
    std::function<bool()> m_confirmQuit;
    std::function<bool()> m_confirmTags;
    bool m_firstShown = false;
    std::optional<QRect> m_placement;
    bool m_refreshPending = false;
};
