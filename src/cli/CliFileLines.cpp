#include "cli/CliFileLines.h"

#include "cli/CliPaths.h"
#include "cli/CliTexts.h"
#include "cli/ConsoleWriter.h"
#include "cli/JsonLines.h"
#include "controller/StatusText.h"
#include "model/AudioFileItem.h"
#include "model/DeliveryCheck.h"
#include "text/L.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace {

QString folderOf(const QString& relativePath)
{
    const qsizetype slash = relativePath.lastIndexOf(u'/');
    return slash < 0 ? QString() : relativePath.left(slash);
}

} // namespace

CliFileLines::CliFileLines(const CliOptions& options, const QString& outputRoot)
    : m_options(options)
    , m_outputRoot(outputRoot)
    , m_here(QDir::cleanPath(QDir::currentPath()))
{
}

QString CliFileLines::sourceText(const AudioFileItem& item) const
{
    return CliTexts::displayPath(item.sourceURL.toLocalFile(), m_here);
}

QString CliFileLines::outputPath(const AudioFileItem& item) const
{
    if (!item.result) {
        return {};
    }
    if (m_options.tagMode()) {
        return CliPaths::absoluteClean(item.sourceURL.toLocalFile());
    }
    // The destination mirrors the item's folder below the output root (see OutputPathService).
    const QString folder = folderOf(item.relativePath);
    QString path = m_outputRoot;
    if (!folder.isEmpty()) {
        path += u'/' + folder;
    }
    return path + u'/' + item.result->outputFileName;
}

QString CliFileLines::outputText(const AudioFileItem& item) const
{
    if (!item.result) {
        return {};
    }
    return CliTexts::displayPath(outputPath(item), m_here);
}

QString CliFileLines::statusName(const AudioFileItem& item) const
{
    switch (item.status.kind()) {
    case ProcessingStatus::Kind::failed:
        return u"failed"_s;
    case ProcessingStatus::Kind::cancelled:
        return u"cancelled"_s;
    case ProcessingStatus::Kind::warning:
    case ProcessingStatus::Kind::done:
        break;
    default:
        return u"notProcessed"_s;
    }
    if (!item.result) {
        return item.status.kind() == ProcessingStatus::Kind::warning ? u"warning"_s : u"done"_s;
    }
    if (item.result->renderedElsewhere) {
        return u"renderedElsewhere"_s;
    }
    if (item.result->upToDate) {
        return u"upToDate"_s;
    }
    switch (item.result->outcome) {
    case ProcessingOutcome::peakLimited:
        return u"peakLimited"_s;
    case ProcessingOutcome::albumTrack:
        return u"album"_s;
    case ProcessingOutcome::unmeasurable:
        return u"unmeasurable"_s;
    case ProcessingOutcome::offTarget:
        return u"warning"_s;
    default:
        return item.status.kind() == ProcessingStatus::Kind::warning ? u"warning"_s : u"done"_s;
    }
}

QString CliFileLines::statusText(const AudioFileItem& item) const
{
    switch (item.status.kind()) {
    case ProcessingStatus::Kind::failed:
        return CliTexts::oneLine(StatusText::message(item));
    case ProcessingStatus::Kind::warning: {
        // A verified output that missed its plan says how; a limited gain keeps its short label.
        const bool limited = item.result && item.result->outcome == ProcessingOutcome::peakLimited;
        const bool album = item.result && item.result->outcome == ProcessingOutcome::albumTrack;
        if (!limited && !album) {
            return CliTexts::oneLine(StatusText::message(item));
        }
        const QString label = limited ? CliTexts::statusPeakLimited() : CliTexts::statusAlbum();
        // The label says what the peak-limit line would.
        QList<JobWarning> others = item.result->warnings;
        if (!others.isEmpty() && others.first().kind == JobWarning::Kind::peakLimited) {
            others.removeFirst();
        }
        QString rest = item.result->warnings.isEmpty() ? StatusText::message(item) : StatusText::warnings(others);
        rest = CliTexts::oneLine(rest).trimmed();
        return rest.isEmpty() ? label : label + u", "_s + rest;
    }
    case ProcessingStatus::Kind::done:
        if (item.result && item.result->tags) {
            return item.result->upToDate ? L::tagsUpToDate() : L::tagsWritten();
        }
        if (item.result && item.result->renderedElsewhere) {
            return L::renderedElsewhere();
        }
        if (item.result && item.result->upToDate) {
            return L::upToDate();
        }
        if (item.result && item.result->outcome == ProcessingOutcome::albumTrack) {
            return CliTexts::statusAlbum();
        }
        return m_options.settings.normalizeLoudness ? CliTexts::statusDone() : CliTexts::statusConverted();
    default:
        return {};
    }
}

QString CliFileLines::resultLine(const AudioFileItem& item) const
{
    if (!item.result) {
        return sourceText(item) + QStringLiteral(": ") + statusText(item);
    }
    const ProcessingResult& result = *item.result;
    if (result.tags) {
        QStringList parts = tagParts(*result.tags);
        parts.append(statusText(item));
        return sourceText(item) + QStringLiteral(": ") + parts.join(QStringLiteral(", "));
    }
    QStringList parts;
    // A file found up to date was not rendered now: no loudness moves to show.
    if (!result.upToDate && (result.originalLUFS || result.finalLUFS)) {
        parts.append(CliTexts::lufsOrDash(result.originalLUFS) + QStringLiteral(" \u2192 ") +
                     CliTexts::lufsOrDash(result.finalLUFS));
    }
    if (result.appliedGain) {
        parts.append(CliTexts::gain(*result.appliedGain));
    }
    if (result.albumGain) {
        parts.append(CliTexts::albumPart(*result.albumGain, result.albumLUFS));
    }
    if (result.limiterReduction) {
        parts.append(L::limiterTook(*result.limiterReduction));
    }
    parts.append(statusText(item));
    if (result.delivery && m_options.settings.deliverySpec) {
        parts.append(DeliveryCheck::line(*m_options.settings.deliverySpec, *result.delivery));
    }
    return sourceText(item) + QStringLiteral(" \u2192 ") + outputText(item) + QStringLiteral(": ") +
           parts.join(QStringLiteral(", "));
}

QStringList CliFileLines::tagParts(const LoudnessTags& tags)
{
    QStringList parts{L::trackGainPart(tags.trackGain, tags.trackPeak)};
    if (tags.albumGain) {
        parts.append(L::albumGainPart(*tags.albumGain));
    }
    if (!tags.otherTags.isEmpty()) {
        parts.append(L::otherLoudnessTagsKept(tags.otherTags));
    }
    return parts;
}

void CliFileLines::printFailure(ConsoleWriter& console, const AudioFileItem& item) const
{
    if (m_options.json) {
        console.printJson(JsonLines::file(item, std::nullopt, u"failed"_s, CliTexts::oneLine(statusText(item))));
    }
    console.printMessage(resultLine(item));
    if (const std::optional<QString> details = StatusText::details(item)) {
        const QString detail = CliTexts::detailLine(*details);
        if (!detail.isEmpty()) {
            console.printMessage(detail);
        }
    }
}
