#pragma once

#include <QHash>
#include <QList>
#include <QUuid>

#include <optional>

// A run's progress in fractions of files: each finished file counts whole, each running one by how
// far its job is. What it shows never goes back within a run, even when a file's passes overlap or
// its end is heard before the count of finished files moves.
class RunProgress {
public:
    void start(qsizetype total);
    // A file's job started (at 0) or ended (its fraction is dropped; the finished count takes it over).
    void setRunning(const QUuid& id, bool running);
    // A running file's own fraction, 0 to 1; a lower one than before is kept at the higher.
    void setFraction(const QUuid& id, double fraction);
    void setDone(qsizetype done);

    double overall() const { return m_overall; }
    std::optional<double> fraction(const QUuid& id) const;
    // The running files in the order their jobs started.
    const QList<QUuid>& running() const { return m_order; }
    qsizetype total() const { return m_total; }
    qsizetype done() const { return m_done; }
    // Files not yet finished, for the dock's badge.
    qsizetype remaining() const { return std::max<qsizetype>(0, m_total - m_done); }

private:
    void advance();

    qsizetype m_total = 0;
    qsizetype m_done = 0;
    QList<QUuid> m_order;
    QHash<QUuid, double> m_fractions;
    double m_overall = 0;
};
