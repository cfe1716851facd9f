// What recording costs per output as a batch grows: each output claimed, looked up afresh, appended to the
// journal and released, as a --skip-existing run does, against rewriting one whole record every 32 outputs.
// The time per output should not grow with the batch.

#include "files/OutputManifest.h"
#include "files/RunRecord.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Builds the entry for output i from i alone, so the two methods record the same data. Entry 1234
// is Sub34/take1234.wav; names never repeat, since i is in them. The fingerprint is the same text
// for all entries. The values are given by position and must follow the order of ManifestEntry's
// fields.
ManifestEntry entryFor(int i)
{
    return {QStringLiteral("Sub%1/take%2.wav").arg(i % 100).arg(i),
            QStringLiteral("/archive/Sub%1/take%2.wav").arg(i % 100).arg(i),
            1000000 + i,
            1797622597276184284 + i,
            QStringLiteral("3f1c0a9e5b7d2c4a6e8f0b1d3c5e7a9b2d4f6a8c0e1b3d5f7a9c2e4b6d8f0a1c"),
            2000000 + i,
            1797622597376184284 + i};
}

// Microseconds per output through this run's journal and claims.
double journalled(int count)
{
    // A new folder for each call, so no run finds records left by another.
    QTemporaryDir root;
    QElapsedTimer timer;
    timer.start();
    RunRecord record(root.path(), true);
    record.tidy({});
    for (int i = 0; i < count; ++i) {
        const ManifestEntry entry = entryFor(i);
        // The key joins source and fingerprint with a line break. The same string must be used to
        // release what was claimed.
        const QString key = entry.source + u'\n' + entry.fingerprint;
        record.claim(key, entry.source);
        // The answer is not used; the call is here for its cost. Claim, lookup, append and release
        // keep this order, so the claim is held until the entry is recorded.
        record.upToDate(entry.source, QString(), entry.fingerprint, true);
        record.record(entry);
        record.release(key);
    }
    // Inside the timed part, so whatever finish still has to do is charged to the outputs.
    record.finish();
    const double perOutput = double(timer.nsecsElapsed()) / 1e3 / count;
    // Read back after the time has been taken. Since the outputs have distinct names, fewer
    // entries than count means that some were lost.
    if (OutputManifest::load(root.path()).entries().size() != count) {
        std::fprintf(stderr, "lost records\n");
    }
    return perOutput;
}

// The record as one file, read, merged and written again every 32 outputs.
double rewritten(int count)
{
    QTemporaryDir root;
    const QString path = QDir(root.path()).filePath(QStringLiteral("record.json"));
    QElapsedTimer timer;
    timer.start();
    QJsonObject all;
    // Each turn handles 32 outputs but reads and writes the whole record, so the cost of a turn
    // grows with what is already stored: 1000 outputs take 32 turns, 20000 take 625.
    for (int i = 0; i < count; i += 32) {
        QFile file(path);
        // On the first turn there is no file yet; the open fails and the record starts empty.
        if (file.open(QIODevice::ReadOnly)) {
            all = QJsonDocument::fromJson(file.readAll()).object();
        }
        // The last turn may be shorter: with 1000 outputs it covers 992 to 999.
        for (int j = i; j < std::min(count, i + 32); ++j) {
            const ManifestEntry entry = entryFor(j);
            all.insert(entry.output, QJsonDocument::fromJson(entry.toJsonLine()).object());
        }
        // QSaveFile writes to a temporary file and puts it in place on commit, so the old record
        // stays whole until then.
        QSaveFile out(path);
        if (out.open(QIODevice::WriteOnly)) {
            out.write(QJsonDocument(all).toJson(QJsonDocument::Indented));
            out.commit();
        }
    }
    return double(timer.nsecsElapsed()) / 1e3 / count;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int small = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000;
    const int large = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 20000;
    const double journalSmall = journalled(small);
    const double journalLarge = journalled(large);
    const double rewriteSmall = rewritten(small);
    const double rewriteLarge = rewritten(large);
    std::printf("%-44s %10s %10s %8s\n", "per output", QByteArray::number(small).constData(),
                QByteArray::number(large).constData(), "ratio");
    // The ratio is large batch over small: 50 us growing to 55 us prints 1.10x, and a value near 1
    // means the batch size does not matter.
    std::printf("%-44s %8.1f us %8.1f us %7.2fx\n", "journal (claim, fresh lookup, append):", journalSmall,
                journalLarge, journalLarge / journalSmall);
    std::printf("%-44s %8.1f us %8.1f us %7.2fx\n", "whole record rewritten every 32 outputs:", rewriteSmall,
                rewriteLarge, rewriteLarge / rewriteSmall);

    // A run without --skip-existing only appends.
    QTemporaryDir root;
    QElapsedTimer timer;
    timer.start();
    {
        // The block ends the record's life before the folder is loaded below, so the load reads a
        // finished journal.
        RunRecord record(root.path(), false);
        for (int i = 0; i < large; ++i) {
            record.record(entryFor(i));
        }
        record.finish();
    }
    std::printf("%-44s %8.1f us\n", "journal append alone:", double(timer.nsecsElapsed()) / 1e3 / large);
    timer.restart();
    // Loads the journal just written, holding as many entries as the large batch, which is what a
    // later run would face at its start.
    const qsizetype loaded = OutputManifest::load(root.path()).entries().size();
    std::printf("%-44s %8.1f ms (%lld outputs)\n", "reading the record at the start:",
                double(timer.nsecsElapsed()) / 1e6, static_cast<long long>(loaded));
    return 0;
}
