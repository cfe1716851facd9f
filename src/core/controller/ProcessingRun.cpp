#include "controller/ProcessingRun.h"

#include "controller/ErrorTranslator.h"
#include "loudness/LoudnessAnalysisError.h"

#include <exception>

ProcessingRun::ProcessingRun(QList<JobPlanner::Job> jobs, ProcessingSettings settings, CancellationTokenPtr token)
    : m_jobs(std::move(jobs))
    , m_settings(std::move(settings))
    , m_token(std::move(token))
{
    for (const JobPlanner::Job& job : m_jobs) {
        m_jobIDs.insert(job.item.id);
    }
}

ProcessingRun::Output ProcessingRun::render(qsizetype index, const LoudnessProcessing& service,
                                            const JobProgress& progress) const
{
    const JobPlanner::Job& job = m_jobs.at(index);
    Output output{job.item.id, std::nullopt, std::nullopt};
    try {
        const auto result = service.process(job.item, job.destination, job.encoding, m_settings, m_token, progress);
        if (result) {
            output.result = result.value();
        } else if (const auto* error = std::get_if<ProcessingError>(&result.error())) {
            output.error = *error;
        } else {
            // A runner failure in the render pass: carried in its text form.
            const AnalysisFailure runnerFailure(std::get<FFmpegError>(result.error()));
            output.error = ProcessingError::writeFailed(describeAnalysisFailure(runnerFailure));
        }
    } catch (const std::exception& failure) {
        output.error = ProcessingError::writeFailed(QString::fromUtf8(failure.what()));
    }
    return output;
}

void ProcessingRun::apply(const Output& output, AudioFileItem& item)
{
    if (output.result) {
        item.result = output.result;
        // The verified output's own reading wins over the plan's.
        if (output.result->measuredLUFS) {
            item.measuredLUFS = output.result->measuredLUFS;
        } else if (output.result->finalLUFS) {
            item.measuredLUFS = output.result->finalLUFS;
        }
        // A verified output that missed its plan warns even when the gain was not limited.
        if (output.result->outcome == ProcessingOutcome::peakLimited || output.result->warningMessage) {
            item.status =
                ProcessingStatus::warning(output.result->warningMessage.value_or(QStringLiteral("Peak limited")));
        } else {
            item.status = ProcessingStatus::done();
        }
        return;
    }
    const ProcessingError error = output.error.value_or(ProcessingError::cancelled());
    // Stopped by Cancel: neither done nor failed.
    if (error.kind == ProcessingError::Kind::cancelled) {
        item.status = ProcessingStatus::cancelled();
        item.errorDetails.reset();
        return;
    }
    const FriendlyError friendly = ErrorTranslator::translate(error, item.fileName());
    item.status = ProcessingStatus::failed(friendly.message);
    item.errorDetails = friendly.details;
}

CompletionSummary ProcessingRun::summarize(const QList<AudioFileItem>& queue) const
{
    CompletionSummary summary;
    summary.totalProcessed = m_jobs.size();
    summary.normalized = m_settings.normalizeLoudness;
    for (const AudioFileItem& item : queue) {
        if (!m_jobIDs.contains(item.id)) {
            continue;
        }
        if (item.result && item.result->outcome == ProcessingOutcome::success) {
            ++summary.reachedTarget;
        }
        if (item.result && item.result->outcome == ProcessingOutcome::peakLimited) {
            ++summary.peakLimited;
        }
        if (item.status.kind() == ProcessingStatus::Kind::failed) {
            ++summary.failed;
        }
    }
    return summary;
}
