#pragma once

#include "ffmpeg/FFmpegRunning.h"
#include "loudness/LoudnessAnalyzing.h"
#include "loudness/LoudnessProcessing.h"
#include "loudness/NormalizationPlan.h"

#include <optional>

class LoudnessProcessingService : public LoudnessProcessing {
public:
    LoudnessProcessingService(FFmpegRunningPtr runner, LoudnessAnalyzingPtr analyzer)
        : m_runner(std::move(runner))
        , m_analyzer(std::move(analyzer))
    {
    }

    Result<ProcessingResult, ProcessingFailure> process(const AudioFileItem& item, const QUrl& destination,
                                                        const OutputEncoding& encoding,
                                                        const ProcessingSettings& settings,
                                                        const CancellationTokenPtr& cancellation) const override;

    // The normalising filter: the planned gain applied as one fixed gain, e.g. "volume=6.00dB".
    static QString filterText(const NormalizationPlan& plan);
    // The render command line up to, not including, the output path; a conversion has no filter.
    static QStringList renderArguments(const QString& sourcePath, const std::optional<QString>& filter,
                                       qint64 sampleRate, const OutputEncoding& encoding);

private:
    // Renders into a hidden file beside `destinationPath` and renames it into place.
    std::optional<ProcessingFailure> renderAndMove(const QStringList& arguments, const QString& destinationPath,
                                                   const CancellationTokenPtr& cancellation) const;
    static std::optional<ProcessingError> createParentDirectory(const QString& destinationPath);

    FFmpegRunningPtr m_runner;
    LoudnessAnalyzingPtr m_analyzer;
};
