#pragma once

#include "loudness/LoudnessAnalyzing.h"

#include <QThread>
#include <QUrl>

#include <atomic>
#include <mutex>
#include <optional>

// Measures every file as `measurement`, or fails with `failure` (an unreadable file when neither is set).
// While `hold` is set, jobs wait (cancellation still ends them) so items stay "analysing". It remembers what
// it was asked, for a test to read once its jobs are done.
class FakeAnalyzer : public LoudnessAnalyzing {
public:
    FakeAnalyzer() = default;
    explicit FakeAnalyzer(const Result<LoudnessMeasurement, JobError>& outcome)
    {
        if (outcome.isOk()) {
            measurement = outcome.value();
        } else {
            failure = outcome.error();
        }
    }

    std::optional<LoudnessMeasurement> measurement;
    std::optional<JobError> failure;
    mutable std::atomic<bool> hold{false};
    // Cancels the job's token from inside the analysis, as a cancel pressed meanwhile would.
    bool cancelDuringAnalysis = false;
    // Reports half and all of the file read before answering.
    bool reportsProgress = false;

    mutable int calls = 0;
    mutable QUrl lastURL;
    mutable double lastTarget = 0;

    Result<LoudnessMeasurement, JobError> analyze(const QUrl& fileURL, double target, const AnalysisOptions&,
                                                  const CancellationTokenPtr& cancellation,
                                                  const JobProgress& progress = {}) const override
    {
        {
            std::lock_guard lock(m_mutex);
            ++calls;
            lastURL = fileURL;
            lastTarget = target;
        }
        if (cancelDuringAnalysis && cancellation) {
            cancellation->cancel();
        }
        while (hold.load() && !cancellation->isCancelled()) {
            QThread::msleep(5);
        }
        if (reportsProgress && progress) {
            progress(0.5);
            progress(1.0);
        }
        if (measurement) {
            return *measurement;
        }
        return failure.value_or(JobError::damagedSource(QStringLiteral("no measurement")));
    }

private:
    mutable std::mutex m_mutex;
};
