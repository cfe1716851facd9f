#include "CompletionScreen.h"

#include "controller/BatchController.h"
#include "controller/StatusText.h"
#include "model/DeliveryCheck.h"
#include "text/L.h"
#include "window/WindowModel.h"

#include <QPointer>

#include <algorithm>

CompletionScreen::CompletionScreen(WindowModel* window, QWidget* parent)
    : CompletionView(parent)
    , m_window(window)
{
    BatchController* vm = window->controller();
    update();
    connect(vm, &BatchController::completionSummaryChanged, this, &CompletionScreen::update);
    connect(vm, &BatchController::settingsChanged, this, &CompletionScreen::update);
    connect(this, &CompletionView::revealOutputFolderRequested, this, &CompletionScreen::revealOutputFolder);
    // A failed export is said on the screen; the next attempt starts without it.
    connect(vm, &BatchController::reportExportFailed, this, &CompletionView::setReportError);
    connect(vm, &BatchController::reportExported, this,
            [this](const QUrl& target) { showReportSaved(target.toLocalFile()); });
    connect(window, &WindowModel::outputFolderRevealFailed, this, [this] { setRevealError(L::revealFailed()); });
    connect(this, &CompletionView::exportReportRequested, window, [this, window] {
        setReportError({});
        window->exportReport();
    });
    connect(this, &CompletionView::processNewFilesRequested, window, &WindowModel::startNewBatch);
}

void CompletionScreen::update()
{
    const BatchController* vm = m_window->controller();
    if (vm->completionSummary()) {
        setSummary(*vm->completionSummary());
    }
    // The run's failed and warned files: their reasons stay in view until the next batch.
    QList<CompletionView::AttentionEntry> attention;
    const QList<QUuid> runIDs = m_window->effectiveTargetIDs();
    const QSet<QUuid> run(runIDs.cbegin(), runIDs.cend());
    for (const AudioFileItem& entry : vm->queue()) {
        const ProcessingStatus::Kind kind = entry.status.kind();
        if (run.contains(entry.id) &&
            (kind == ProcessingStatus::Kind::failed || kind == ProcessingStatus::Kind::warning)) {
            attention.append(
                {entry.id, entry.fileName(), kind == ProcessingStatus::Kind::failed, StatusText::message(entry)});
        }
    }
    // Against a delivery target: how many outputs meet it; the others are listed with what they missed.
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
    setSpecVerdict(checked > 0 ? L::meetSpec(meeting, checked, spec->name) : QString(), meeting == checked);
    setAttentionEntries(attention);
    QList<AudioFileItem> runItems;
    for (const AudioFileItem& entry : vm->queue()) {
        if (run.contains(entry.id)) {
            runItems.append(entry);
        }
    }
    setOverview(BatchOverviewView::entriesFor(runItems), vm->settings().effectiveTargetLUFS());
    setCanRevealOutputFolder(vm->settings().outputFolderURL.has_value());
}

void CompletionScreen::revealOutputFolder()
{
    const std::optional<QUrl>& folder = m_window->controller()->settings().outputFolderURL;
    if (folder && m_window->services().folderRevealer) {
        QPointer<CompletionScreen> self(this);
        m_window->services().folderRevealer->revealFolder(*folder, [self] {
            if (self) {
                self->setRevealError(L::revealFailed());
            }
        });
    }
}
