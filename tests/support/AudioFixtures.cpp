#include "AudioFixtures.h"

#include <QProcess>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace AudioFixtures {

namespace {

double readDecibels(const QString& text)
{
    if (text == QLatin1String("-inf")) {
        return -std::numeric_limits<double>::infinity();
    }
    return text.toDouble();
}

} // namespace

FFmpegRun runFFmpeg(const QStringList& arguments)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral(SONAVEL_TEST_FFMPEG), arguments, QIODevice::ReadOnly);
    FFmpegRun run;
    if (!process.waitForStarted(-1) || !process.waitForFinished(-1)) {
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.stdoutBytes = process.readAllStandardOutput();
    run.stderrText = QString::fromUtf8(process.readAllStandardError());
    return run;
}

bool makeFromLavfi(const QString& path, const QString& source, const QStringList& extraArguments)
{
    const QStringList arguments = QStringList{QStringLiteral("-y"),
                                              QStringLiteral("-hide_banner"),
                                              QStringLiteral("-nostats"),
                                              QStringLiteral("-f"),
                                              QStringLiteral("lavfi"),
                                              QStringLiteral("-i"),
                                              source} +
                                  extraArguments + QStringList{path};
    return runFFmpeg(arguments).exitCode == 0;
}

bool makeTone(const QString& path, double seconds, double peakDBFS, int sampleRate, const QStringList& extraArguments)
{
    const double amplitude = std::pow(10.0, peakDBFS / 20.0);
    const QString source = QStringLiteral("aevalsrc=%1*sin(2*PI*1000*t):s=%2:d=%3")
                               .arg(QString::number(amplitude, 'f', 9))
                               .arg(sampleRate)
                               .arg(QString::number(seconds, 'f', 3));
    return makeFromLavfi(path, source, extraArguments);
}

std::optional<Measurement> measure(const QString& path, int audioTrack)
{
    const FFmpegRun run = runFFmpeg({QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-i"),
                                     path, QStringLiteral("-map"), QStringLiteral("0:a:%1").arg(audioTrack),
                                     QStringLiteral("-af"), QStringLiteral("ebur128=peak=true"), QStringLiteral("-f"),
                                     QStringLiteral("null"), QStringLiteral("-")});
    if (run.exitCode != 0) {
        return std::nullopt;
    }
    const qsizetype summaryStart = run.stderrText.lastIndexOf(QLatin1String("Summary:"));
    if (summaryStart < 0) {
        return std::nullopt;
    }
    const QString summary = run.stderrText.mid(summaryStart);
    static const QRegularExpression integrated(QStringLiteral(R"(\bI:\s+(-?[0-9.]+|-inf) LUFS)"));
    static const QRegularExpression range(QStringLiteral(R"(\bLRA:\s+([0-9.]+) LU\b)"));
    static const QRegularExpression peak(QStringLiteral(R"(\bPeak:\s+(-?[0-9.]+|-inf) dBFS)"));
    static const QRegularExpression rate(QStringLiteral(R"(Audio: [^\n]*?, ([0-9]+) Hz)"));
    const auto i = integrated.match(summary);
    const auto lra = range.match(summary);
    const auto tp = peak.match(summary);
    const auto hz = rate.match(run.stderrText);
    if (!i.hasMatch() || !lra.hasMatch() || !tp.hasMatch() || !hz.hasMatch()) {
        return std::nullopt;
    }
    return Measurement{readDecibels(i.captured(1)), readDecibels(tp.captured(1)), lra.captured(1).toDouble(),
                       hz.captured(1).toInt()};
}

} // namespace AudioFixtures
