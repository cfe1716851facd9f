#pragma once

#include "loudness/AudioRendering.h"
#include "loudness/JobProgress.h"

#include <vector>

// A job reads its source once or more: measuring it (when not measured yet), rendering it, measuring the
// output. Each pass gets the share of the job's progress its expected cost earns, so the bar keeps its pace.
class JobPasses {
public:
    // A measuring pass (decode and meter) counts 1. A PCM or FLAC render costs about half of one (decode, gain,
    // write); a lossy one about six, its encoder doing most of the work.
    static constexpr double measureWeight = 1.0;
    static constexpr double plainRenderWeight = 0.5;
    static constexpr double lossyRenderWeight = 6.0;

    JobPasses(const JobProgress& progress, std::vector<double> weights);

    // The pass at `index`, as a fraction of itself; none before the first.
    JobProgress pass(int index) const;
    // The render at `index`; the decode that verifies a lossy output is the pass after it, and the measurement
    // of the source that a normalize job makes in the same request the one before.
    RenderProgressCallback forRender(int index) const;

private:
    const JobProgress& m_progress;
    std::vector<double> m_weights;
    double m_total = 0;
};
