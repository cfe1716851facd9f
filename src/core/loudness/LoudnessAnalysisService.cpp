#include "loudness/LoudnessAnalysisService.h"

#include "loudness/PrintfNumber.h"

QStringList LoudnessAnalysisService::arguments(const QString& filePath, double target, double truePeak)
{
    const QString filter = QStringLiteral("loudnorm=I=") + PrintfNumber::fixed(target, 1) + QStringLiteral(":TP=") +
                           PrintfNumber::fixed(truePeak, 1) + QStringLiteral(":print_format=json");
    return {QStringLiteral("-hide_banner"),
            QStringLiteral("-nostats"),
            QStringLiteral("-i"),
            filePath,
            QStringLiteral("-af"),
            filter,
            QStringLiteral("-f"),
            QStringLiteral("null"),
            QStringLiteral("-")};
}

Result<LoudnessMeasurement, AnalysisFailure>
LoudnessAnalysisService::analyze(const QUrl& fileURL, double target, double truePeak,
                                 const CancellationTokenPtr& cancellation) const
{
    const auto run = m_runner->run(arguments(fileURL.toLocalFile(), target, truePeak), cancellation);
    if (!run.isOk()) {
        return AnalysisFailure(run.error());
    }
    // A terminated or failing ffmpeg may still have printed a whole measurement; that wins.
    const FFmpegResult& result = run.value();
    const auto measurement = LoudnessMeasurement::parse(result.stderrText);
    if (measurement) {
        return *measurement;
    }
    if (result.exitCode != 0) {
        return AnalysisFailure(LoudnessAnalysisError::ffmpegFailed(result.exitCode, result.stderrText));
    }
    return AnalysisFailure(LoudnessAnalysisError::parseFailed(result.stderrText));
}
