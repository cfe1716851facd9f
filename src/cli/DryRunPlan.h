#pragma once

#include "files/OutputPathResolving.h"
#include "loudness/NormalizationPlan.h"
#include "loudness/OutputEncoding.h"
#include "model/AudioFileItem.h"
#include "model/ProcessingSettings.h"

#include <QList>
#include <QUrl>

#include <optional>

// What a processing run of the whole queue would do, decided the way the
// controller resolves its jobs, without writing anything.
struct DryRunPlan {
    struct Entry {
        AudioFileItem item;
        OutputEncoding encoding;
        QUrl destination;
        // Present when normalising an item that has a measurement.
        std::optional<NormalizationPlan> plan;
    };

    QList<Entry> entries;

    static DryRunPlan compute(const QList<AudioFileItem>& queue, const ProcessingSettings& settings,
                              const QUrl& outputRoot, const OutputPathResolving& paths);
};
