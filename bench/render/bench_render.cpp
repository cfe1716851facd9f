// The in-process render against the ffmpeg program's, on one long stereo 48 kHz WAV (5 minutes
// unless told): to 24-bit WAV and to MP3 with a gain, the best of three runs each (one above 30
// minutes), as ratios.
// The peak resident size shows that memory does not grow with the file's length.
// Then the true-peak limiter's cost: the same 24-bit WAV render with the limiter on speech, idle and
// working, as ratios to the render without it and to one that meters its output; medians of renders
// alternated. `bench_render MINUTES limiter` runs only those.

#include "render/AudioRenderer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

int runs = 3;
// The limiter rows alternate renders without and with it and take medians.
constexpr int limiterRuns = 7;
// The ffmpeg command lines below spell the same gain as the text "volume=-3.00dB". Change both
// together, or the two sides no longer do the same work.
constexpr double gainDB = -3.0;

double peakResidentMiB(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// True only when ffmpeg started, ended normally and returned 0. Its input is the null device, so
// it cannot stop to wait for the terminal, and -1 waits without a time limit, since long sources
// can take many minutes.
bool runProgram(const QStringList& arguments)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QStringLiteral(SONAVEL_BENCH_FFMPEG), arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Runs work up to runs times and returns the shortest time in seconds. The first failure ends it
// with -1, so -1.000 in a seconds column of the tables marks a render that failed.
template <typename Work> double bestSeconds(Work work)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!work()) {
            return -1;
        }
        best = std::min(best, static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
    return best;
}

// The same 24-bit WAV render with the limiter idle and working, as ratios to the render without it.
bool limiterRows(const QTemporaryDir& folder, const QString& source, const QString& seconds)
{
// Speech-like bursts with a plosive every 0.7 s (about -35.6 LUFS, -16.3 dBTP): +19.6 dB takes them to
    // -16 LUFS with the limiter taking some 4 dB off the plosives under -1 dBTP, the podcast case. The sine
    // sits at -21 dBTP: +12 dB leaves it under the ceiling, +24 dB keeps the limiter working throughout.
    const QString speech = folder.filePath(u"speech.wav"_s);
    if (!runProgram({u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                     u"aevalsrc='(random(0)*2-1)*0.12*(0.5+0.5*sin(2*PI*4*t))*gt(sin(2*PI*0.23*t+1),-0.3)"
                     u" + 0.25*exp(-mod(t,0.7)*900)*sin(2*PI*900*mod(t,0.7))*lt(mod(t,0.7),0.004)'"
                     u":s=48000:d="_s +
                         seconds,
                     u"-af"_s, u"highpass=f=150,lowpass=f=3000"_s, u"-ac"_s, u"2"_s, u"-c:a"_s, u"pcm_s24le"_s,
                     speech})) {
        std::fprintf(stderr, "bench_render: cannot make the speech source\n");
        return false;
    }
    const QString output = folder.filePath(u"limited.wav"_s);
    const std::atomic<bool> cancelled = false;
    // One render, in seconds (negative when it fails).
    auto once = [&](const QString& from, double gain, std::optional<RenderLimiter> limiter, bool metered,
                    double* reduction) {
        RenderSpec renderSpec;
        renderSpec.gainDB = gain;
        renderSpec.limiter = limiter;
        renderSpec.meterOutput = metered;
        QFile::remove(output);
        QElapsedTimer timer;
        timer.start();
        const RenderOutcome outcome =
            AudioRenderer::render(from.toStdString(), output.toStdString(), renderSpec, cancelled);
        const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        if (outcome.isOk() && reduction) {
            *reduction = outcome.value().limiterReductionDB;
        }
        return outcome.isOk() ? elapsed : -1.0;
    };
    auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    // A limited render meters what it writes, as a verified render does: "metered" is the render without the
    // limiter but with that meter, what a normalise job that verifies runs.
    std::printf("\n%-34s %10s %10s %10s %8s %9s %8s   (medians of %d, alternated)\n",
                "to 24-bit WAV, limiter at -1 dBTP", "without s", "metered s", "with s", "ratio", "/metered", "took dB",
                limiterRuns);
    const struct {
        const char* name;
        const QString& source;
        double gain;
    } rows[] = {{"speech-like, +19.6 dB", speech, 19.6},
                {"sine, +12 dB (limiter idle)", source, 12.0},
                {"sine, +24 dB (working throughout)", source, 24.0}};
    for (const auto& row : rows) {
        double reduction = 0;
        std::vector<double> without;
        std::vector<double> metered;
        std::vector<double> with;
        // Side by side, so a change in the machine's load falls on all alike.
        for (int i = 0; i < limiterRuns; ++i) {
            without.push_back(once(row.source, row.gain, std::nullopt, false, nullptr));
            metered.push_back(once(row.source, row.gain, std::nullopt, true, nullptr));
            with.push_back(once(row.source, row.gain, RenderLimiter{-1.0, 6.0}, false, &reduction));
            if (without.back() < 0 || metered.back() < 0 || with.back() < 0) {
                return false;
            }
        }
        const double a = median(without);
        const double m = median(metered);
        const double b = median(with);
        std::printf("%-34s %10.3f %10.3f %10.3f %8.3f %9.3f %8.1f\n", row.name, a, m, b, b / a, b / m, reduction);
    }
    std::printf("\n");
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int minutes = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    // "limiter" after the minutes: only the limiter's rows, for profiling it.
    const bool limiterOnly = argc > 2 && QString::fromLocal8Bit(argv[2]) == u"limiter"_s;
    QTemporaryDir folder;
    const QString source = folder.filePath(u"source.wav"_s);
    const QString seconds = QString::number(minutes * 60);
    // One run each for long files (a 4-hour run shows whether memory stays bounded).
    runs = minutes > 30 ? 1 : 3;
    if (!runProgram({u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s, u"sine=f=440:r=48000:d="_s + seconds, u"-ac"_s, u"2"_s,
                     u"-c:a"_s, u"pcm_s16le"_s, source})) {
        std::fprintf(stderr, "bench_render: cannot make the source\n");
        return 1;
    }
    std::printf("source: %d min stereo 48 kHz 16-bit WAV; best of %d runs\n", minutes, runs);
    std::printf("peak resident before any render: %.1f MiB\n", peakResidentMiB(RUSAGE_SELF));

    if (limiterOnly) {
        return limiterRows(folder, source, seconds) ? 0 : 1;
    }
    const double floor = bestSeconds([&] {
        return runProgram({u"-hide_banner"_s, u"-nostats"_s, u"-i"_s, source, u"-f"_s, u"null"_s, u"-"_s});
    });
    std::printf("decode floor (ffmpeg -i f -f null -): %.3f s\n\n", floor);
    std::printf("%-12s %10s %10s %8s %8s\n", "output", "program s", "engine s", "ratio", "/floor");

    struct Target {
        const char* name;
        RenderContainer container;
        QStringList codec;
    };
    const Target targets[] = {
        {"24-bit WAV", RenderContainer::wav, {u"-c:a"_s, u"pcm_s24le"_s}},
        {"MP3 V2", RenderContainer::mp3, {u"-c:a"_s, u"libmp3lame"_s, u"-q:a"_s, u"2"_s, u"-c:v"_s, u"copy"_s}},
    };
    for (const Target& target : targets) {
        const QString extension = target.container == RenderContainer::wav ? u".wav"_s : u".mp3"_s;
        const QString programOutput = folder.filePath(u"program"_s + extension);
        const QString engineOutput = folder.filePath(u"engine"_s + extension);
        const double program = bestSeconds([&] {
            return runProgram(QStringList{u"-y"_s, u"-hide_banner"_s, u"-nostats"_s, u"-i"_s, source, u"-af"_s,
                                          u"volume=-3.00dB"_s, u"-ar"_s, u"48000"_s} +
                              target.codec + QStringList{programOutput});
        });
        RenderSpec renderSpec;
        renderSpec.container = target.container;
        renderSpec.bitDepth = 24;
        renderSpec.sampleRate = 48000;
        renderSpec.gainDB = gainDB;
        const std::atomic<bool> cancelled = false;
        const double engine = bestSeconds([&] {
            QFile::remove(engineOutput);
            return AudioRenderer::render(source.toStdString(), engineOutput.toStdString(), renderSpec, cancelled).isOk();
        });
        std::printf("%-12s %10.3f %10.3f %8.3f %8.2f\n", target.name, program, engine, engine / program,
                    engine / floor);
    }
    if (!limiterRows(folder, source, seconds)) {
        return 1;
    }
    // Many short files, where the program's start-up is most of each render.
    constexpr int shortFiles = 120;
    const QString cue = folder.filePath(u"cue.wav"_s);
    if (!runProgram({u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                     u"aevalsrc=0.3*sin(2*PI*440*t)|0.3*sin(2*PI*550*t):s=48000:d=1"_s, cue})) {
        return 1;
    }
    const QString cueOutput = folder.filePath(u"cue-out.wav"_s);
    const double programBatch = bestSeconds([&] {
        for (int i = 0; i < shortFiles; ++i) {
            if (!runProgram({u"-y"_s, u"-hide_banner"_s, u"-nostats"_s, u"-i"_s, cue, u"-af"_s, u"volume=-3.00dB"_s,
                             u"-ar"_s, u"48000"_s, u"-c:a"_s, u"pcm_s24le"_s, cueOutput})) {
                return false;
            }
        }
        return true;
    });
    RenderSpec cueSpec;
    cueSpec.gainDB = gainDB;
    const std::atomic<bool> notCancelled = false;
    const double engineBatch = bestSeconds([&] {
        for (int i = 0; i < shortFiles; ++i) {
            QFile::remove(cueOutput);
            if (!AudioRenderer::render(cue.toStdString(), cueOutput.toStdString(), cueSpec, notCancelled).isOk()) {
                return false;
            }
        }
        return true;
    });
    std::printf("%d x 1 s     %10.3f %10.3f %8.3f   (one after another, to 24-bit WAV)\n", shortFiles, programBatch,
                engineBatch, engineBatch / programBatch);

    std::printf("\npeak resident of this process (engine renders): %.1f MiB\n", peakResidentMiB(RUSAGE_SELF));
    std::printf("peak resident of the largest ffmpeg child: %.1f MiB\n", peakResidentMiB(RUSAGE_CHILDREN));
    return 0;
}
