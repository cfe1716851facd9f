#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGINT into a Qt signal on the thread that owns this object: the
// handler only writes one byte into a pipe, which a socket notifier reads.
// One instance per process.
class InterruptNotifier : public QObject {
    Q_OBJECT

public:
    explicit InterruptNotifier(QObject* parent = nullptr);
    ~InterruptNotifier() override;

    bool isInstalled() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void interrupted();

private:
    void drain();

    QSocketNotifier* m_notifier = nullptr;
};
