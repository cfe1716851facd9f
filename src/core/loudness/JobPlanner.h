#pragma once

#include "files/OutputPathResolving.h"
#include "loudness/NormalizationPlan.h"
#include "loudness/OutputEncoding.h"
#include "model/AudioFileItem.h"
#include "model/ProcessingSettings.h"

#include <QList>
#include <QUrl>
#include <QUuid>

// Decides every job of a processing run: its encoding and destination. The run
// and the dry run both ask here, so a preview names the files a run writes.
class JobPlanner {
public:
    struct Job {
        AudioFileItem item;
        OutputEncoding encoding;
        QUrl destination;
        // OutputFingerprint::of() the job's output.
        QString fingerprint = {};
        // NormalizationPlan::of() the item's measurement, its album's gain included; absent when converting
        // or not measured yet (the job then measures and plans itself).
        std::optional<NormalizationPlan> gainPlan = std::nullopt;
        // Set when `destination` is an earlier, stale output of this source, still as it was placed (its size
        // and modification time, ns): the render replaces it only while it is so.
        struct Replacing {
            qint64 size = 0;
            qint64 modified = 0;
            bool operator==(const Replacing&) const = default;
        };
        std::optional<Replacing> replacing = std::nullopt;
        // The source's audio track rendered, from 0 among its audio streams; absent, the first.
        std::optional<int> audioTrack = std::nullopt;
        // A video rendered to an audio format, every audio track to a file of its own: `destination` takes the
        // first, `trackOutputs` the others where the item's measurement listed them when the run was planned.
        bool everyAudioTrack = false;
        struct TrackOutput {
            // Its place among the source's audio tracks, from 2.
            int track = 0;
            QUrl destination;
            // trackFingerprint() of the job's fingerprint.
            QString fingerprint;
            std::optional<Replacing> replacing = std::nullopt;
            bool operator==(const TrackOutput&) const = default;
        };
        QList<TrackOutput> trackOutputs = {};

        bool operator==(const Job&) const = default;
    };

    // The items of `queue` whose id is in `targetIDs`, in queue order: an
    // earlier item keeps the plain name, later ones are numbered. With albums on, each
    // job's item carries its album's gain, planned from the album's targeted tracks.
    static QList<Job> plan(const QList<AudioFileItem>& queue, const QList<QUuid>& targetIDs,
                           const ProcessingSettings& settings, const QUrl& outputRoot,
                           const OutputPathResolving& paths);
    // Where track `track` (from 2) of a video written track by track is wanted: beside the first track's file,
    // named after it with ".trackN" ("film.flac", "film.track2.flac").
    static QUrl trackDestination(const QUrl& firstDestination, int track);
    // The record's fingerprint of track `track`'s file, from the job's own.
    static QString trackFingerprint(const QString& fingerprint, int track);
    // Whether `item` rendered with `encoding` under `settings` writes each audio track to a file of its own.
    static bool writesEveryTrack(const AudioFileItem& item, const OutputEncoding& encoding,
                                 const ProcessingSettings& settings);
    // Tag mode's jobs: each writes into its own source, the destination; albums as for a render.
    static QList<Job> planTags(const QList<AudioFileItem>& queue, const QList<QUuid>& targetIDs,
                               const ProcessingSettings& settings);
};
