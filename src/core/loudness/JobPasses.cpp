#include "loudness/JobPasses.h"

#include "loudness/LoudnessAnalysisService.h"

JobPasses::JobPasses(const JobProgress& progress, std::vector<double> weights)
    : m_progress(progress)
    , m_weights(std::move(weights))
{
    for (const double weight : m_weights) {
        m_total += weight;
    }
}

JobProgress JobPasses::pass(int index) const
{
    if (!m_progress || index < 0) {
        return {};
    }
    double before = 0;
    for (int i = 0; i < index && i < int(m_weights.size()); ++i) {
        before += m_weights[std::size_t(i)];
    }
    const double weight = index < int(m_weights.size()) ? m_weights[std::size_t(index)] : 0.0;
    return [this, before, weight](double fraction) { m_progress((before + weight * fraction) / m_total); };
}

RenderProgressCallback JobPasses::forRender(int index) const
{
    if (!m_progress) {
        return {};
    }
    return [measuring = pass(index - 1), rendering = pass(index),
            verifying = pass(index + 1)](const EngineProgress& counts) {
        const auto fraction = LoudnessAnalysisService::fractionRead(counts.read, counts.total);
        if (!fraction) {
            return;
        }
        switch (counts.pass) {
        case EngineProgress::Pass::measurement:
            if (measuring) {
                measuring(*fraction);
            }
            return;
        case EngineProgress::Pass::verification:
            verifying(*fraction);
            return;
        case EngineProgress::Pass::work:
            rendering(*fraction);
            return;
        }
    };
}
