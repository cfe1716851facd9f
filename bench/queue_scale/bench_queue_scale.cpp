// How the controller copes with a very large queue: the import of a deep
// folder of empty audio files through the real import service, then the
// application of one measurement per file, with analysis that costs nothing.

#include "ServiceFakes.h"

#include "controller/BatchController.h"
#include "files/FileImportService.h"
#include "files/FolderScanner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

// Never answers on its own: only a cancelled token lets it go.
std::shared_ptr<FakeAnalyzer> stalledAnalyzer()
{
    auto analyzer = std::make_shared<FakeAnalyzer>();
    // With analysis held, the time taken around importURLs is that of the import and not of
    // results being applied.
    analyzer->hold = true;
    return analyzer;
}

// Gives every file the same ready measurement, so what is timed is the controller's own handling
// of results.
std::shared_ptr<FakeAnalyzer> instantAnalyzer()
{
    auto analyzer = std::make_shared<FakeAnalyzer>();
    analyzer->measurement = LoudnessMeasurement{-23.0, -4.0, 6.0, -33.0, 0.0};
    return analyzer;
}

BatchControllerServices servicesWith(LoudnessAnalyzingPtr analyzer)
{
    // Starts from the default services and replaces two: the importer is the real one, scanning
    // folders on disk, and the analyzer is the fake handed in.
    BatchControllerServices services = BatchControllerServices::makeDefault();
    services.importService = std::make_shared<FileImportService>(std::make_shared<FolderScanner>());
    services.analysisService = std::move(analyzer);
    return services;
}

// root/Dnn/Snn/take nnn.ext, the extensions taking turns.
bool makeTree(const QString& root, int fileCount)
{
    const QStringList extensions{QStringLiteral("wav"), QStringLiteral("aiff"), QStringLiteral("mp3"),
                                 QStringLiteral("m4a"), QStringLiteral("caf")};
    constexpr int perFolder = 100;
    for (int i = 0; i < fileCount; ++i) {
        // File 1234 falls in folder 12, which is D01/S02, and becomes "take 034" there; 1234 % 5 =
        // 4 makes it a .caf.
        const int folder = i / perFolder;
        const QString dir = root + QString::asprintf("/D%02d/S%02d", folder / 10, folder % 10);
        // The folder is made once, at the first of its hundred files.
        if (i % perFolder == 0 && !QDir().mkpath(dir)) {
            return false;
        }
        // Opening for writing is enough to create the empty file; the destructor closes it before
        // the next turn.
        QFile file(dir + QString::asprintf("/take %03d.", i % perFolder) + extensions.at(i % extensions.size()));
        if (!file.open(QIODevice::WriteOnly)) {
            return false;
        }
    }
    return true;
}

double milliseconds(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int fileCount = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;

    QTemporaryDir dir;
    if (!dir.isValid() || !makeTree(dir.path(), fileCount)) {
        std::fprintf(stderr, "could not make the fixture tree\n");
        return 1;
    }
    const QList<QUrl> drop{QUrl::fromLocalFile(dir.path())};

    double importStalled = 0;
    {
        BatchController viewModel(servicesWith(stalledAnalyzer()));
        QElapsedTimer timer;
        timer.start();
        viewModel.importURLs(drop);
        importStalled = milliseconds(timer);
        if (viewModel.queue().size() != fileCount) {
            std::fprintf(stderr, "imported %lld of %d files\n", static_cast<long long>(viewModel.queue().size()),
                         fileCount);
            return 1;
        }
        viewModel.clearQueue();
    }

    BatchController viewModel(servicesWith(instantAnalyzer()));
    QElapsedTimer timer;
    timer.start();
    viewModel.importURLs(drop);
    const double importInstant = milliseconds(timer);
    timer.restart();
    QEventLoop loop;
    QObject::connect(&viewModel, &BatchController::isAnalyzingChanged, &loop, [&] {
        if (!viewModel.isAnalyzing()) {
            loop.quit();
        }
    });
    if (viewModel.isAnalyzing()) {
        loop.exec();
    }
    const double applying = milliseconds(timer);
    const bool allMeasured = std::all_of(viewModel.queue().cbegin(), viewModel.queue().cend(),
                                         [](const AudioFileItem& item) { return item.measurement.has_value(); });

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("files:                                   %d\n", fileCount);
    std::printf("import, analysis stalled:                %.1f ms\n", importStalled);
    std::printf("import, instant analysis:                %.1f ms\n", importInstant);
    std::printf("import end to isAnalyzing false:         %.1f ms%s\n", applying,
                allMeasured ? "" : " (some files left unmeasured)");
    std::printf("peak resident memory:                    %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return allMeasured ? 0 : 1;
}
