#include "RenderRequest.h"

#include "MeasureFile.h"

#include "render/AudioRenderer.h"
#include "render/CorrectiveRenders.h"
#include "render/RenderChecks.h"

#include <atomic>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString kindName(RenderErrorKind kind)
{
    switch (kind) {
    case RenderErrorKind::damagedSource:
        return QStringLiteral("damagedSource");
    case RenderErrorKind::sourceMissing:
        return QStringLiteral("sourceMissing");
    case RenderErrorKind::permissionDenied:
        return QStringLiteral("permissionDenied");
    case RenderErrorKind::readOnlyDisk:
        return QStringLiteral("readOnlyDisk");
    case RenderErrorKind::diskFull:
        return QStringLiteral("diskFull");
    case RenderErrorKind::cancelled:
        return QStringLiteral("cancelled");
    case RenderErrorKind::other:
        return QStringLiteral("other");
    case RenderErrorKind::unsupportedFormat:
        return QStringLiteral("unsupportedFormat");
    case RenderErrorKind::outOfMemory:
        return QStringLiteral("outOfMemory");
    case RenderErrorKind::unsupportedStream:
        return QStringLiteral("unsupportedStream");
    }
    return QStringLiteral("other");
}

QString utf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Removes the file a render made, only while its name still leads to it.
void removeMade(const std::string& path, const RenderedAudio& made)
{
    struct stat current {};
    if (::lstat(path.c_str(), &current) == 0 && std::uint64_t(current.st_dev) == made.outputDevice &&
        std::uint64_t(current.st_ino) == made.outputInode) {
        ::unlink(path.c_str());
    }
}

EngineRendered answerOf(const RenderedAudio& rendered)
{
    EngineRendered answer;
    answer.sampleFrames = rendered.sampleFrames;
    answer.sampleRate = rendered.sampleRate;
    answer.channels = rendered.channels;
    answer.dithered = rendered.dithered;
    answer.bitDepth = rendered.bitDepth;
    answer.coverCopied = rendered.coverCopied;
    answer.coverDropped = rendered.coverDropped;
    answer.downmixed = rendered.downmixed;
    answer.sourceFrames = rendered.sourceFrames;
    answer.expectedSourceFrames = rendered.expectedSourceFrames;
    answer.sourceSampleRate = rendered.sourceSampleRate;
    answer.sourceLossless = rendered.sourceLossless;
    answer.skippedPackets = rendered.skippedPackets;
    for (const TimeStretch& stretch : rendered.undecodable) {
        answer.undecodable.append({stretch.start, stretch.end});
    }
    answer.limiterReductionDB = rendered.limiterReductionDB;
    answer.outputDevice = rendered.outputDevice;
    answer.outputInode = rendered.outputInode;
    answer.limiterExcessDB = rendered.limiterExcessDB;
    answer.renderedLUFS = rendered.renderedLUFS;
    answer.renderedTruePeakDBTP = rendered.renderedTruePeakDBTP;
    return answer;
}

} // namespace

EngineError RenderRequest::errorOf(const RenderError& error)
{
    return {kindName(error.kind), utf8(error.text)};
}

Result<EngineRendered, EngineError> RenderRequest::run(const EngineRenderRequest& request, const Progress& progress,
                                                       bool garbleOutputs, SourceReader* kept)
{
    const EngineRenderSpec& spec = request.spec;
    const std::string source = request.source.toStdString();
    const std::string output = request.output.toStdString();
    const std::optional<EngineVerifySpec>& verify = request.verify;
    RenderSpec renderSpec;
    renderSpec.container = spec.container;
    renderSpec.bitDepth = spec.bitDepth;
    renderSpec.sampleRate = spec.sampleRate;
    renderSpec.copyCover = spec.copyCover;
    renderSpec.meterOutput = verify.has_value();
    renderSpec.meterDualMono = verify && verify->dualMono;
    if (verify) {
        renderSpec.sourceTruePeakDBTP = verify->sourceTruePeakDBTP;
        // Only a normalize request keeps frames, and it measured its source from them.
        renderSpec.peakOfTheseFrames = kept != nullptr;
    }
    renderSpec.audioTrack = spec.audioTrack.value_or(0);

    // The controller cancels by ending this process; the file it leaves is the controller's to remove.
    const std::atomic<bool> never{false};
    std::optional<RenderedAudio> last;
    bool cutShort = false;
    std::optional<EngineMeasurement> measured;
    int measures = 0;

    const auto render = [&](double gainDB, std::optional<double> ceiling,
                            CorrectiveRenders::Take& take) -> std::optional<RenderError> {
        const bool first = !last;
        if (last) {
            // A render creates its file afresh and never replaces one.
            removeMade(output, *last);
        }
        renderSpec.gainDB = gainDB;
        renderSpec.limiter = ceiling ? std::optional(RenderLimiter{*ceiling, spec.limiterAllowanceDB}) : std::nullopt;
        // Corrective renders report nothing more: the first has filled its share.
        RenderProgress counts;
        if (first && progress) {
            counts = [&progress](std::int64_t read, std::int64_t total) {
                progress({read, total > 0 ? total : -1, EngineProgress::Pass::work});
            };
        }
        RenderOutcome outcome = kept ? AudioRenderer::render(*kept, output, renderSpec, never, counts)
                                     : AudioRenderer::render(source, output, renderSpec, never, counts);
        if (!outcome) {
            return outcome.error();
        }
        last = std::move(outcome.value());
        if (garbleOutputs) {
            if (std::FILE* file = std::fopen(output.c_str(), "wb")) {
                std::fputs("not audio any more", file);
                std::fclose(file);
            }
        }
        if (RenderChecks::endedEarly(*last)) {
            // Nothing more is worth rendering from it: the controller fails the job.
            cutShort = true;
            return RenderError{RenderErrorKind::damagedSource, "ended early"};
        }
        take = {last->limiterReductionDB, last->limiterExcessDB};
        return std::nullopt;
    };
    const auto measure = [&](CorrectiveRenders::Heard& heard) -> std::optional<RenderError> {
        const bool first = measures++ == 0;
        if (last->metered) {
            measured = MeasureFile::measurementOf(*last->metered, last->meteredHistogram, last->meteredCurve,
                                                  last->sampleRate, last->channels, last->sampleFrames);
        } else {
            MeasureFile::Progress counts;
            if (first && progress) {
                counts = [&progress](std::int64_t read, std::int64_t total) {
                    progress({read, total > 0 ? total : -1, EngineProgress::Pass::verification});
                };
            }
            const auto reading = MeasureFile::measure(output, verify->dualMono, counts);
            if (!reading) {
                return RenderError{RenderErrorKind::other,
                                   "The written file could not be read back: " + reading.error().message.toStdString()};
            }
            measured = reading.value();
        }
        heard = {measured->integrated, measured->truePeak};
        return std::nullopt;
    };

    CorrectiveRenders::Plan plan;
    plan.gainDB = spec.gainDB;
    plan.allowanceDB = spec.limiterCeilingDBTP ? spec.limiterAllowanceDB : 0.0;
    plan.ceilingDBTP = verify ? verify->ceilingDBTP : spec.limiterCeilingDBTP.value_or(0.0);
    plan.plannedLUFS = verify ? verify->plannedLUFS : 0.0;
    plan.limiterReductionDB = verify ? verify->plannedLimiterReductionDB : 0.0;
    plan.lossy = RenderChecks::isLossy(spec.container);
    CorrectiveRenders::Ended ended;
    std::optional<RenderError> failure = CorrectiveRenders::run(plan, verify.has_value(), render, measure, ended);
    if (cutShort) {
        EngineRendered answer = answerOf(*last);
        answer.sourceEndedEarly = true;
        return answer;
    }
    if (!failure && last) {
        failure = RenderChecks::truncation(output, *last, spec.container);
    }
    if (failure) {
        if (last) {
            removeMade(output, *last);
        }
        return errorOf(*failure);
    }
    EngineRendered answer = answerOf(*last);
    answer.gainDB = ended.gainDB;
    answer.plannedLUFS = ended.plannedLUFS;
    answer.firstLoweringDB = ended.firstLoweringDB;
    answer.loweredToCeiling = ended.loweredToCeiling;
    answer.limiterReductionDB = ended.limiterReductionDB;
    answer.renders = ended.renders;
    answer.output = measured;
    return answer;
}
