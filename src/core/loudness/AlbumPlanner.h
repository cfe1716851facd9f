#pragma once

#include "model/AlbumGain.h"
#include "model/AudioFileItem.h"
#include "model/ProcessingSettings.h"

#include <QHash>
#include <QList>
#include <QString>

// Which tracks form an album and the one gain each album takes.
namespace AlbumPlanner {

// The album `item` belongs to: the folder its source lies in for a file found in a given folder, "."
// for the files given on their own together and for the whole queue as one album; empty when off.
QString albumOf(const AudioFileItem& item, AlbumMode mode);

// Whether the item's measurement still describes its source as the settings hear it.
bool hasCurrentMeasurement(const AudioFileItem& item, const ProcessingSettings& settings);

// The gain of every album among `items`, from the tracks with a current measurement and block histogram;
// a track without one takes no part, an album without any measured track gets no entry.
QHash<QString, AlbumGain> plan(const QList<AudioFileItem>& items, const ProcessingSettings& settings);

} // namespace AlbumPlanner
