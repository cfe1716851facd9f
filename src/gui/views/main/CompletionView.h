#pragma once

#include "BatchOverviewView.h"

#include "model/CompletionSummary.h"

#include <QUuid>
#include <QWidget>

class QLabel;
class QListWidget;
class QTimer;
class QPushButton;

// The screen after a batch: its summary and what to do next.
class CompletionView : public QWidget {
    Q_OBJECT

public:
    // A failed or warned file of the batch, listed so its reason stays in view.
    struct AttentionEntry {
        QUuid id;
        QString fileName;
        bool failed = false;
        QString message;
    };
    // Two lines: the reason wraps under the name.
    static constexpr int attentionRowHeight = 40;
    static constexpr int attentionVisibleRows = 5;
    // A failure's own reason, without the "Could not process “name”." line that only repeats the name.
    static QString reasonOf(const QString& fileName, const QString& message);

    explicit CompletionView(QWidget* parent = nullptr);

    void setSummary(const CompletionSummary& summary);
    // "18 of 20 meet EBU R128" after a run against a delivery target; empty hides the line.
    void setSpecVerdict(const QString& line, bool allMeet);
    // Without an output folder the reveal button is drawn disabled.
    void setCanRevealOutputFolder(bool canReveal);
    // The reason the last export failed; empty hides the line.
    void setReportError(const QString& error);
    void setAttentionEntries(const QList<AttentionEntry>& entries);
    // The batch's files as dots against the target; hidden without any.
    void setOverview(const QList<BatchOverviewView::Entry>& entries, double target);
    BatchOverviewView* overview() const { return m_overview; }
    // "Report saved" with its path, for a few seconds.
    void showReportSaved(const QString& path);
    // Why the output folder could not be shown; empty hides the line.
    void setRevealError(const QString& error);
    static constexpr int reportSavedMs = 4000;

Q_SIGNALS:
    void revealOutputFolderRequested();
    void exportReportRequested();
    void processNewFilesRequested();
    // A listed file was clicked or chosen with Return: its sheet has the details.
    void detailsRequested(const QUuid& id);

private:
    QLabel* m_processed;
    QLabel* m_reached;
    QLabel* m_limitedToTarget;
    QLabel* m_limited;
    QLabel* m_failed;
    QLabel* m_upToDate;
    QLabel* m_cancelled;
    QLabel* m_albumTracks;
    QLabel* m_offTarget;
    QLabel* m_unmeasurable;
    QLabel* m_renderedElsewhere;
    QLabel* m_recordProblem;
    QLabel* m_specVerdict;
    QLabel* m_reportError;
    QLabel* m_reportSaved;
    QLabel* m_revealError;
    QTimer* m_reportSavedTimer;
    QLabel* m_attentionCaption;
    QListWidget* m_attention;
    BatchOverviewView* m_overview;
    QPushButton* m_reveal;
    QPushButton* m_export;
    QPushButton* m_newFiles;
};
