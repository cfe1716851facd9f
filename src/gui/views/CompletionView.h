#pragma once

#include "model/CompletionSummary.h"

#include <QWidget>

class QLabel;
class QPushButton;

// The screen after a batch: its summary and what to do next.
class CompletionView : public QWidget {
    Q_OBJECT

public:
    explicit CompletionView(QWidget* parent = nullptr);

    void setSummary(const CompletionSummary& summary);
    // Without an output folder the reveal button is drawn disabled.
    void setCanRevealOutputFolder(bool canReveal);
    // The reason the last export failed; empty hides the line.
    void setReportError(const QString& error);

Q_SIGNALS:
    void revealOutputFolderRequested();
    void exportReportRequested();
    void processNewFilesRequested();

private:
    QLabel* m_processed;
    QLabel* m_reached;
    QLabel* m_limited;
    QLabel* m_failed;
    QLabel* m_reportError;
    QPushButton* m_reveal;
    QPushButton* m_export;
    QPushButton* m_newFiles;
};
