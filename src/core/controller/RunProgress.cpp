#include "controller/RunProgress.h"

#include <algorithm>

void RunProgress::start(qsizetype total)
{
    m_total = total;
    m_done = 0;
    m_order.clear();
    m_fractions.clear();
    m_overall = 0;
}

void RunProgress::setRunning(const QUuid& id, bool running)
{
    if (running == m_fractions.contains(id)) {
        return;
    }
    if (running) {
        m_order.append(id);
        m_fractions.insert(id, 0);
    } else {
        m_order.removeOne(id);
        m_fractions.remove(id);
    }
    advance();
}

void RunProgress::setFraction(const QUuid& id, double fraction)
{
    const auto found = m_fractions.find(id);
    if (found == m_fractions.end()) {
        return;
    }
    *found = std::max(*found, std::clamp(fraction, 0.0, 1.0));
    advance();
}

void RunProgress::setDone(qsizetype done)
{
    m_done = std::max(m_done, done);
    advance();
}

std::optional<double> RunProgress::fraction(const QUuid& id) const
{
    const auto found = m_fractions.constFind(id);
    if (found == m_fractions.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

void RunProgress::advance()
{
    if (m_total <= 0) {
        return;
    }
    double files = double(m_done);
    for (const double fraction : std::as_const(m_fractions)) {
        files += fraction;
    }
    m_overall = std::max(m_overall, std::min(1.0, files / double(m_total)));
}
