#include "controller/StatusText.h"

#include "controller/ErrorTranslator.h"
#include "text/L.h"

using namespace Qt::StringLiterals;

QString StatusText::warning(const JobWarning& warning)
{
    switch (warning.kind) {
    case JobWarning::Kind::tooQuietToMeasure:
        return L::tooQuietToMeasure();
    case JobWarning::Kind::peakLimited:
        return L::peakLimitedWarning(warning.value);
    case JobWarning::Kind::loudnessOff:
        return L::outputLoudnessOff(warning.value, warning.other);
    case JobWarning::Kind::peakOver:
        return L::outputPeakOver(warning.value, warning.other);
    case JobWarning::Kind::renderedDespiteDamage:
        return L::renderedDespiteDamage(warning.stretches);
    case JobWarning::Kind::coverNotKept:
        return L::coverNotKept();
    case JobWarning::Kind::downmixedToStereo:
        return L::downmixedToStereo();
    case JobWarning::Kind::nameShortened:
        return L::nameShortened(warning.name);
    case JobWarning::Kind::trackWrittenAs:
        return L::trackWrittenAs(int(warning.value), warning.names.value(0), warning.names.value(1));
    case JobWarning::Kind::streamsLeftOut: {
        QStringList streams;
        for (const JobWarning::Stream& stream : warning.streams) {
            streams.append(L::streamDescription(stream.stream, stream.codec, stream.type));
        }
        return L::streamsLeftOut(streams);
    }
    }
    return {};
}

QString StatusText::warnings(const QList<JobWarning>& warnings)
{
    QStringList lines;
    bool lastWasNotice = false;
    for (const JobWarning& each : warnings) {
        const bool notice = each.isRenderNotice();
        if (notice && lastWasNotice) {
            lines.last() += u", "_s + warning(each);
        } else {
            lines.append(warning(each));
        }
        lastWasNotice = notice;
    }
    return lines.join(u'\n');
}

QString StatusText::message(const AudioFileItem& item)
{
    const ProcessingStatus& status = item.status;
    switch (status.kind()) {
    case ProcessingStatus::Kind::failed:
        return ErrorTranslator::translate(status.error().value_or(JobError::analysisFailed()), item.fileName()).message;
    case ProcessingStatus::Kind::warning:
        if (!item.result) {
            return {};
        }
        if (!item.result->warnings.isEmpty()) {
            return warnings(item.result->warnings);
        }
        return item.result->outcome == ProcessingOutcome::peakLimited
                   ? L::peakLimitedStatus()
                   : ProcessingOutcomes::rawValue(item.result->outcome);
    case ProcessingStatus::Kind::done:
        if (!item.result) {
            return {};
        }
        if (item.result->renderedElsewhere) {
            return L::renderedElsewhere();
        }
        if (item.result->upToDate) {
            return item.result->tags ? L::tagsUpToDate() : L::upToDate();
        }
        return item.result->tags ? L::tagsWritten() : QString();
    default:
        return {};
    }
}

std::optional<QString> StatusText::details(const AudioFileItem& item)
{
    switch (item.status.kind()) {
    case ProcessingStatus::Kind::failed:
        return ErrorTranslator::translate(item.status.error().value_or(JobError::analysisFailed()), item.fileName())
            .details;
    case ProcessingStatus::Kind::ready:
    case ProcessingStatus::Kind::analyzing:
        // An engine that failed the analysis leaves the file ready, its words still worth reading.
        if (item.analysisError) {
            return ErrorTranslator::translate(*item.analysisError, item.fileName()).details;
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

std::optional<QString> StatusText::analysisError(const AudioFileItem& item)
{
    if (!item.analysisError) {
        return std::nullopt;
    }
    return ErrorTranslator::translate(*item.analysisError, item.fileName()).message;
}
