#pragma once

#include "model/AudioFileItem.h"
#include "model/ProcessingSettings.h"

#include <QList>
#include <QString>

#include <memory>

// Makes the HTML QC report of a finished batch; its pictures need Qt Gui, so the window supplies it.
class QCReportMaking {
public:
    virtual ~QCReportMaking() = default;

    virtual QString makeHTML(const QList<AudioFileItem>& items, const ProcessingSettings& settings) const = 0;
};

using QCReportMakingPtr = std::shared_ptr<const QCReportMaking>;
