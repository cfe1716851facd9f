// sonavel-engine: decodes and measures audio files on request, one at a time, for the lifetime of
// one job slot of the controller. Requests arrive on standard input, answers leave on standard output.

#include "MeasureFile.h"
#include "NormalizeRequest.h"
#include "RenderRequest.h"

#include "engine/EngineMessages.h"
#include "engine/EngineNormalizeMessages.h"
#include "engine/EngineProtocol.h"
#include "remux/RemuxRequests.h"
#include "tag/LoudnessTagWriter.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <malloc.h>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

namespace {

// A damaged header can ask for absurd buffers; the engine stops at this much address space, so one
// file fails rather than the machine swapping. Half the memory, at most 4 GiB.
constexpr rlim_t maxAddressSpace = rlim_t(4) << 30;

// Lowers the soft address-space limit of the whole process. Allocations beyond it fail and surface
// as out-of-memory errors for the file in hand.
void limitMemory()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers reserve terabytes of address space up front.
    return;
#else
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    rlim_t limit = maxAddressSpace;
    // With 6 GiB of memory the limit is 3 GiB; with 16 GiB, half would be 8, so the 4 GiB cap
    // holds. If sysconf cannot tell, the cap alone applies.
    if (pages > 0 && pageSize > 0) {
        limit = std::min(limit, rlim_t(pages) * rlim_t(pageSize) / 2);
    }
    rlimit current{};
    if (::getrlimit(RLIMIT_AS, &current) != 0) {
        return;
    }
    // Only ever lowered: a tighter limit given by the user stays.
    if (current.rlim_cur != RLIM_INFINITY) {
        limit = std::min(limit, current.rlim_cur);
    }
    // The hard limit is passed back unchanged, because setrlimit writes both. The soft one cannot
    // exceed it here, as it is never raised above its current value.
    const rlimit wanted{limit, current.rlim_max};
    ::setrlimit(RLIMIT_AS, &wanted);
#endif
}

// Writes one object as one line. Compact JSON escapes line breaks inside strings, so the final
// newline is the only one and can serve as the separator. The flush matters because a piped stdout
// is fully buffered: without it the controller would wait for an answer that is still in this
// process.
void writeLine(const QJsonObject& object)
{
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fflush(stdout);
}

void answerError(const QJsonValue& id, const char* kind, const std::string& message)
{
    writeLine(EngineMessages::errorLine(
        id, {QString::fromLatin1(kind), QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()))}));
}

void writeProgress(const QJsonValue& id, const EngineProgress& progress)
{
    writeLine(EngineMessages::progressLine(id, progress));
}

void measure(const QJsonValue& id, const EngineMeasureRequest& request)
{
    const auto measured = MeasureFile::measure(request.path.toStdString(), request.dualMono,
                                               [&id](std::int64_t read, std::int64_t total) {
                                                   writeProgress(id, {read, total});
                                               });
    if (!measured) {
        writeLine(EngineMessages::errorLine(id, measured.error()));
        return;
    }
    writeLine(EngineMessages::resultLine(id, EngineMessages::toJson(measured.value())));
}

void render(const QJsonValue& id, const EngineRenderRequest& request, bool garbleOutputs)
{
    const auto rendered = RenderRequest::run(
        request, [&id](const EngineProgress& progress) { writeProgress(id, progress); }, garbleOutputs);
    if (!rendered) {
        writeLine(EngineMessages::errorLine(id, rendered.error()));
        return;
    }
    writeLine(EngineMessages::resultLine(id, EngineMessages::toJson(rendered.value())));
}

void normalize(const QJsonValue& id, const EngineNormalizeRequest& request, bool garbleOutputs)
{
    const auto normalized = NormalizeRequest::run(
        request, [&id](const EngineProgress& progress) { writeProgress(id, progress); }, garbleOutputs);
    if (!normalized) {
        writeLine(EngineMessages::errorLine(id, normalized.error()));
        return;
    }
    writeLine(EngineMessages::resultLine(id, EngineMessages::toJson(normalized.value())));
}

// Video files: their tracks measured, or the file written again.
void answerVideo(const QJsonValue& id, const QString& op, const QJsonObject& request)
{
    const auto progress = [&id](std::int64_t read, std::int64_t total) {
        writeProgress(id, {read, total > 0 ? total : -1});
    };
    RemuxRequests::Answer answer;
    try {
        answer = op == QStringLiteral("tracks") ? RemuxRequests::tracks(request, progress)
                                                : RemuxRequests::remux(request, progress);
    } catch (const std::bad_alloc&) {
        answerError(id, "outOfMemory", "out of memory");
        return;
    }
    if (answer.error) {
        writeLine(EngineMessages::errorLine(id, RenderRequest::errorOf(*answer.error)));
        return;
    }
    writeLine(EngineMessages::resultLine(id, answer.result));
}

// The explicit length keeps text after an embedded zero byte; invalid UTF-8 becomes replacement
// characters.
QString utf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void tag(const QJsonValue& id, const EngineTagRequest& tagRequest)
{
    const EngineTagSpec& spec = tagRequest.spec;
    LoudnessTagRequest request;
    request.referenceLUFS = spec.referenceLUFS;
    request.trackGainDB = spec.trackGainDB;
    request.trackPeak = spec.trackPeak;
    request.albumGainDB = spec.albumGainDB;
    request.albumPeak = spec.albumPeak;
    request.preserveModificationTime = spec.preserveModificationTime;
    LoudnessTagOutcome outcome;
    const auto failure = LoudnessTagWriter::write(tagRequest.path.toStdString(), tagRequest.temporary.toStdString(),
                                                  request, outcome, [&id](std::int64_t done, std::int64_t total) {
                                                      writeProgress(id, {done, total > 0 ? total : -1});
                                                  });
    if (failure) {
        answerError(id, failure->kind.c_str(), failure->message);
        return;
    }
    EngineTagged tagged;
    tagged.upToDate = outcome.upToDate;
    tagged.inPlace = outcome.inPlace;
    for (const auto& [name, value] : outcome.fields) {
        tagged.fields.insert(utf8(name), utf8(value));
    }
    for (const std::string& name : outcome.otherTags) {
        tagged.otherTags.append(utf8(name));
    }
    writeLine(EngineMessages::resultLine(id, EngineMessages::toJson(tagged)));
}

// With test requests on, a file whose name holds a fixture's marker breaks the engine on purpose, so the
// controller's recovery can be tested end to end through a queue: measuring or rendering "sonavel-crash-…"
// aborts, measuring "sonavel-hang-…" (alone or in a normalize request) never answers, and a render into
// "sonavel-garble-…" overwrites each output with text before verifying it.
bool hasFixtureName(const QByteArray& path, const char* marker)
{
    const qsizetype slash = path.lastIndexOf('/');
    return path.mid(slash + 1).contains(marker);
}

[[noreturn]] void hang()
{
    for (;;) {
        ::pause();
    }
}

} // namespace

int main(int argc, char** argv)
{
    bool testRequests = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], EngineProtocol::testRequestsFlag) == 0) {
            testRequests = true;
        }
    }
    // Complaints about odd files go nowhere: the answer says what failed.
    av_log_set_level(AV_LOG_QUIET);
    limitMemory();
    // Each request sets up and frees the same few megabytes (libav's contexts, the meters, the kept frames): handed
    // back to the system after every file and faulted in afresh for the next, they made four in five of a batch's
    // page faults. The heap now keeps them, and at most 8 MiB it does not use.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 8 << 20);

    writeLine(EngineMessages::greeting());

    char* line = nullptr;
    size_t capacity = 0;
    ssize_t length = 0;
    // The controller closing our input is the signal to end.
    while ((length = ::getline(&line, &capacity, stdin)) > 0) {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray(line, length), &parseError);
        if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
            answerError(QJsonValue::Null, "badRequest", "not a JSON object");
            continue;
        }
        const QJsonObject request = document.object();
        const QJsonValue id = EngineMessages::idOf(request);
        const QString op = EngineMessages::operation(request);
        if (op == EngineMessages::operationOf(EngineMeasureRequest{})) {
            const auto measureRequest = EngineMessages::fromJson<EngineMeasureRequest>(request);
            if (!measureRequest) {
                answerError(id, "badRequest", "no path");
                continue;
            }
            if (testRequests && hasFixtureName(measureRequest->path, "sonavel-crash-")) {
                std::abort();
            }
            if (testRequests && hasFixtureName(measureRequest->path, "sonavel-hang-")) {
                hang();
            }
            // A layout the meter refuses, or memory running out, fails this file and keeps the engine.
            try {
                measure(id, *measureRequest);
            } catch (const std::bad_alloc&) {
                answerError(id, "outOfMemory", "out of memory");
            } catch (const std::exception& failure) {
                answerError(id, "measureFailed", failure.what());
            }
        } else if (op == EngineMessages::operationOf(EngineRenderRequest{})) {
            const auto renderRequest = EngineMessages::fromJson<EngineRenderRequest>(request);
            if (!renderRequest) {
                answerError(id, "badRequest", "no paths or an unknown container");
                continue;
            }
            if (testRequests && hasFixtureName(renderRequest->source, "sonavel-crash-")) {
                std::abort();
            }
            try {
                render(id, *renderRequest, testRequests && hasFixtureName(renderRequest->output, "sonavel-garble-"));
            } catch (const std::bad_alloc&) {
                answerError(id, "outOfMemory", "out of memory");
            }
        } else if (op == EngineMessages::operationOf(EngineNormalizeRequest{})) {
            const auto normalizeRequest = EngineMessages::fromJson<EngineNormalizeRequest>(request);
            if (!normalizeRequest) {
                answerError(id, "badRequest", "no paths, an unknown container or no plan");
                continue;
            }
            const QByteArray& source = normalizeRequest->render.source;
            if (testRequests && hasFixtureName(source, "sonavel-crash-")) {
                std::abort();
            }
            if (testRequests && hasFixtureName(source, "sonavel-hang-")) {
                hang();
            }
            try {
                normalize(id, *normalizeRequest,
                          testRequests && hasFixtureName(normalizeRequest->render.output, "sonavel-garble-"));
            } catch (const std::bad_alloc&) {
                answerError(id, "outOfMemory", "out of memory");
            } catch (const std::exception& failure) {
                answerError(id, "measureFailed", failure.what());
            }
        } else if (op == EngineMessages::operationOf(EngineTagRequest{})) {
            const auto tagRequest = EngineMessages::fromJson<EngineTagRequest>(request);
            if (!tagRequest) {
                answerError(id, "badRequest", "no paths or no loudness to tag");
                continue;
            }
            // TagLib on a hostile file may throw; the file stays as it was.
            try {
                tag(id, *tagRequest);
            } catch (const std::exception& failure) {
                answerError(id, "other", failure.what());
            }
        } else if (op == QStringLiteral("tracks") || op == QStringLiteral("remux")) {
            answerVideo(id, op, request);
        } else {
            answerError(id, "badRequest", "unknown request");
        }
    }
    std::free(line);
    return 0;
}
