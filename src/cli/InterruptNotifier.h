#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGINT, SIGTERM and SIGHUP (Ctrl-C, `timeout` or `systemctl stop`, a
// dropped terminal) into a Qt signal on the thread that owns this object: the
// handler only writes the signal's number into a pipe, which a socket notifier
// reads. One instance per process.
class InterruptNotifier : public QObject {
    Q_OBJECT

public:
    explicit InterruptNotifier(QObject* parent = nullptr);
    ~InterruptNotifier() override;

    bool isInstalled() const { return m_notifier != nullptr; }

Q_SIGNALS:
    // The first signal of those that arrived together.
    void interrupted(int signal);

private:
    void drain();

    QSocketNotifier* m_notifier = nullptr;
};
