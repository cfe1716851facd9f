#pragma once

#include "loudness/LoudnessProcessing.h"
#include "model/DeliveryCheck.h"

#include <QThread>

// A render whose outcome follows the file's name: "hold" stops part way (each file at its own point)
// and waits until cancelled, "broken" fails, "limited" is held back by the ceiling, "written" carries
// the output's measured loudness. Against a delivery target, a "hot" file keeps a peak over it and a
// "loud" one lands 0.9 LU high.
class ScriptedProcessor : public LoudnessProcessing {
public:
    // Without a message of its own a limited file shows the window's wording, as the screenshots want.
    explicit ScriptedProcessor(bool explainsLimits = true)
        : m_explainsLimits(explainsLimits)
    {
    }

    Result<ProcessingResult, JobError> process(const JobPlanner::Job& job, const ProcessingSettings& settings,
                                               const CancellationTokenPtr& cancellation,
                                               const JobProgress& progress = {}) const override
    {
        const QString name = job.item.fileName();
        const bool held = name.contains(QStringLiteral("hold"));
        if (held && progress) {
            progress(0.15 + double(name.size() % 9) / 10);
        }
        while (held && !cancellation->isCancelled()) {
            QThread::msleep(5);
        }
        if (cancellation->isCancelled()) {
            return JobError::cancelled();
        }
        if (name.contains(QStringLiteral("broken"))) {
            return JobError::analysisFailed(QStringLiteral("no audio stream"));
        }
        ProcessingResult result;
        result.sourceFileName = name;
        result.outputFileName = job.destination.fileName();
        if (name.contains(QStringLiteral("written"))) {
            result.measuredLUFS = -16.0;
        }
        if (name.contains(QStringLiteral("limited"))) {
            result.outcome = ProcessingOutcome::peakLimited;
            if (m_explainsLimits) {
                result.warnings = {JobWarning::peakLimited(settings.effectiveTargetLUFS())};
            }
        }
        if (settings.deliverySpec) {
            LoudnessMeasurement output{settings.effectiveTargetLUFS(), -2.4, 6.2, -33, 0};
            output.inputTP = name.contains(QStringLiteral("hot")) ? -0.3 : -2.4;
            output.inputI += name.contains(QStringLiteral("loud")) ? 0.9 : 0.0;
            result.measuredLUFS = output.inputI;
            result.measuredTruePeak = output.inputTP;
            result.delivery = DeliveryCheck::evaluate(*settings.deliverySpec, output);
        }
        return result;
    }

private:
    bool m_explainsLimits;
};
