#pragma once

#include <QString>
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
    // Off once every job has ended: the run only waits for its support window.
    void setCanCancel(bool canCancel);

Q_SIGNALS:
    void cancelRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutName();

    QLabel* m_counter;
    QLabel* m_name;
    QProgressBar* m_bar;
    QPushButton* m_cancel;
    std::optional<QString> m_currentFileName;
};
