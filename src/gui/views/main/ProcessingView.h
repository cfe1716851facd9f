#pragma once

#include <QList>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

// The screen shown while a batch renders: counter, current file, bar, Cancel.
class ProcessingView : public QWidget {
    Q_OBJECT

public:
    static constexpr int maxBarWidth = 360;
    // The bar counts in steps this fine.
    static constexpr int barResolution = 1000;

    explicit ProcessingView(QWidget* parent = nullptr);

    void setProgress(qint64 processedCount, qint64 totalCount, const std::optional<QString>& currentFileName);

    // A running file and how far its job is.
    struct RunningFile {
        QUuid id;
        QString name;
        double fraction = 0;
    };
    // Every running file with its own bar, in place of the one current name; empty goes back to the name.
    void setRunningFiles(const QList<RunningFile>& files);
    // The overall bar in fractions of files (finished ones and the running ones' parts).
    void setOverallFraction(double fraction);
    double overallFraction() const;
    // Off once every job has ended: the run only waits for its support window.
    void setCanCancel(bool canCancel);

Q_SIGNALS:
    void cancelRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutName();
    void layoutRunning();

    QLabel* m_counter;
    QLabel* m_name;
    QProgressBar* m_bar;
    QPushButton* m_cancel;
    std::optional<QString> m_currentFileName;
    QWidget* m_running;
    QList<RunningFile> m_runningFiles;
};
