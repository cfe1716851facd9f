// How long a run takes to plan many files of one name into one folder (the work done on
// the GUI thread when Process is pressed): every file after the first gets a number.

#include "files/OutputPathService.h"
#include "loudness/JobPlanner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 4000;
    QTemporaryDir out;
    QList<AudioFileItem> queue;
    QList<QUuid> ids;
    for (int i = 0; i < count; ++i) {
        const QUrl source = QUrl::fromLocalFile(QStringLiteral("/src/%1/take.wav").arg(i));
        queue.append(AudioFileItem::make(source, QStringLiteral("take.wav"), SourceAudioFormat::wav));
        ids.append(queue.last().id);
    }
    QElapsedTimer timer;
    timer.start();
    const QList<JobPlanner::Job> jobs =
        JobPlanner::plan(queue, ids, ProcessingSettings(), QUrl::fromLocalFile(out.path()), OutputPathService());
    const double milliseconds = double(timer.nsecsElapsed()) / 1e6;
    std::printf("%-40s %d\n", "same-named files:", count);
    std::printf("%-40s %.1f ms\n", "plan:", milliseconds);
    std::printf("%-40s %s\n", "last destination:", qPrintable(jobs.last().destination.fileName()));
    return 0;
}
