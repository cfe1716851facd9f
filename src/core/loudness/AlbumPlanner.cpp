/*
 * Groups queue items under an album key and works out one gain for each group. plan() takes the
 * key from albumOf() and lets hasCurrentMeasurement() decide whether an item counts, gathers block
 * histograms and the highest true peak under that key, then plans the pooled values. Nothing is
 * kept between calls: a caller finds an item's gain by asking albumOf() again with the same mode.
 */
#include "loudness/AlbumPlanner.h"

#include "loudness/NormalizationPlan.h"
#include "loudness/meter/GatedBlockHistogram.h"

#include <QFileInfo>
#include <QMap>

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

using namespace Qt::StringLiterals;

namespace AlbumPlanner {

QString albumOf(const AudioFileItem& item, AlbumMode mode)
{
    switch (mode) {
    case AlbumMode::off:
        return {};
    case AlbumMode::wholeBatch:
        return u"."_s;
    case AlbumMode::perFolder:
        // Folders given side by side keep apart even where their files land in one output folder.
        return item.fromFolder ? QFileInfo(item.sourceURL.toLocalFile()).absolutePath() : u"."_s;
    }
    return {};
}

bool hasCurrentMeasurement(const AudioFileItem& item, const ProcessingSettings& settings)
{
    if (!item.measurement || item.measuredDualMono != settings.dualMono) {
        return false;
    }
    // An item without a stamp is accepted on its measurement alone; otherwise the source's stamp
    // is taken anew and has to equal the stored one.
    return !item.measuredStamp || SourceStamp::of(item.sourceURL.toLocalFile()) == item.measuredStamp;
}

QHash<QString, AlbumGain> plan(const QList<AudioFileItem>& items, const ProcessingSettings& settings)
{
    struct Tracks {
        std::vector<GatedBlockHistogram> histograms;
        // The neutral start for max: peaks of -3.2 and -1.0 give -1.0, and an album without a
        // finite peak keeps minus infinity.
        double truePeak = -std::numeric_limits<double>::infinity();
    };
    QMap<QString, Tracks> albums;
    for (const AudioFileItem& item : items) {
        const QString album = albumOf(item, settings.albumMode);
        if (album.isEmpty() || !hasCurrentMeasurement(item, settings)) {
            continue;
        }
        const QByteArray& bytes = item.measurement->blockHistogram;
        auto histogram = GatedBlockHistogram::fromBytes(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
        // Skipping before albums[album] creates an entry keeps an album made up solely of such
        // tracks out of the result.
        if (!histogram) {
            continue;
        }
        Tracks& tracks = albums[album];
        tracks.histograms.push_back(std::move(*histogram));
        // A track with a non-finite peak still counts towards the loudness, as its histogram is
        // already in.
        if (std::isfinite(item.measurement->inputTP)) {
            tracks.truePeak = std::max(tracks.truePeak, item.measurement->inputTP);
        }
    }
    QHash<QString, AlbumGain> gains;
    for (auto it = albums.cbegin(); it != albums.cend(); ++it) {
        LoudnessMeasurement whole;
        whole.inputI = albumIntegratedLoudness(it->histograms);
        whole.inputTP = it->truePeak;
        // The album is planned as one file would be: the gain to the target, lowered under the ceiling.
        const NormalizationPlan album =
            NormalizationPlan::compute(whole, settings.effectiveTargetLUFS(), settings.truePeakCeiling);
        gains.insert(it.key(),
                     AlbumGain{it.key(), album.plannedGain, whole.inputI, whole.inputTP, album.isPeakLimited});
    }
    return gains;
}

} // namespace AlbumPlanner
