// The loudness pictures: an item's curve after a render, the batch overview.

#include "Screenshots.h"
#include "ServiceFakes.h"
#include "TestLanguage.h"

#include "loudness/meter/LoudnessCurve.h"
#include "model/DeliveryCheck.h"
#include "report/QCReport.h"
#include "text/LanguageManager.h"
#include "theme/style/SVTheme.h"
#include "views/main/BatchOverviewView.h"
#include "views/queue/ItemDetailView.h"

#include <QDateTime>
#include <QFile>

#include <cmath>

using namespace Screenshots;
using namespace Qt::StringLiterals;

namespace {

// Forty minutes of speech: a loud intro, a quiet interview stretch and a louder outro.
LoudnessCurve podcastCurve()
{
    LoudnessCurve curve;
    std::uint32_t noise = 12345;
    double drift = 0;
    for (int second = 1; second <= 2400; ++second) {
        double level = -27.5;
        if (second < 150) {
            level = -21.0;
        } else if (second > 1000 && second < 1500) {
            level = -33.0;
        } else if (second > 2150) {
            level = -22.5;
        }
        noise = noise * 1664525u + 1013904223u;
        const double jitter = double(noise >> 8) / double(1u << 24) - 0.5;
        drift = 0.85 * drift + 2.4 * jitter;
        curve.append(second < 3 ? float(-40 + second * 6) : float(level + drift + 1.5 * jitter));
    }
    curve.momentaryMax = -17.8;
    curve.rangeLow = -33.4;
    curve.rangeHigh = -21.6;
    return curve;
}

QByteArray bytesOf(const LoudnessCurve& curve)
{
    const std::vector<std::uint8_t> bytes = curve.toBytes();
    return {reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())};
}

AudioFileItem renderedItem()
{
    auto item = AudioFileItem::make(QUrl::fromLocalFile(u"/home/maria/Podcast/Episode_12_Interview.wav"_s),
                                    u"Episode_12_Interview.wav"_s, SourceAudioFormat::wav);
    item.measurement = LoudnessMeasurement{-27.2, -4.8, 11.8, -37.4, 11.2, {}, bytesOf(podcastCurve())};
    item.measuredLUFS = item.measurement->inputI;
    item.status = ProcessingStatus::done();
    ProcessingResult result;
    result.sourceFileName = item.fileName();
    result.outputFileName = item.fileName();
    result.originalLUFS = -27.2;
    result.finalLUFS = -16.0;
    result.appliedGain = 11.2;
    result.truePeak = -1.4;
    result.measuredLUFS = -16.1;
    result.measuredTruePeak = -1.3;
    item.result = result;
    return item;
}

// A podcast episode's curve moved by `shift` LU, as another file of the same series.
AudioFileItem episode(const QString& name, double shift, double gain, double outputLUFS, double outputPeak,
                      const DeliverySpec& spec)
{
    LoudnessCurve curve = podcastCurve();
    for (float& value : curve.minShortTerm) {
        value += float(shift);
    }
    for (float& value : curve.maxShortTerm) {
        value += float(shift);
    }
    curve.momentaryMax += shift;
    curve.rangeLow += shift;
    curve.rangeHigh += shift;
    auto item =
        AudioFileItem::make(QUrl::fromLocalFile(u"/home/maria/Podcast/"_s + name), name, SourceAudioFormat::wav);
    item.measurement = LoudnessMeasurement{-27.2 + shift, -4.8 + shift, 11.8, -37.4 + shift, gain, {}, bytesOf(curve)};
    item.measurement->momentaryMax = curve.momentaryMax;
    item.measurement->shortTermMax = -19.6 + shift;
    ProcessingResult result;
    result.sourceFileName = name;
    result.outputFileName = name;
    result.appliedGain = gain;
    result.loudnessRange = 11.8;
    result.measuredLUFS = outputLUFS;
    result.measuredTruePeak = outputPeak;
    result.measuredMomentaryMax = curve.momentaryMax + gain;
    result.measuredShortTermMax = -19.6 + shift + gain;
    LoudnessMeasurement output{outputLUFS, outputPeak, 11.8, outputLUFS - 10, 0};
    output.momentaryMax = *result.measuredMomentaryMax;
    output.shortTermMax = *result.measuredShortTermMax;
    result.delivery = DeliveryCheck::evaluate(spec, output);
    item.result = result;
    item.status = ProcessingStatus::done();
    return item;
}

} // namespace

// The HTML QC report of a podcast batch against Apple Podcasts, for scripts/screenshots to photograph.
bool Screenshots::writeQCReport(const QString& folder)
{
    LanguageManager::shared().setSelection(AppLanguage::en);
    const DeliverySpec spec = *DeliverySpec::withId(u"apple-podcasts"_s);
    const QList<AudioFileItem> items{
        episode(u"Episode_12_Interview.wav"_s, 0, 11.2, -16.1, -1.3, spec),
        episode(u"Episode_13.wav"_s, 1.5, 9.7, -15.9, -1.6, spec),
        episode(u"Trailer.wav"_s, 6, 5.1, -16.0, -0.4, spec),
        episode(u"Ad_Read.wav"_s, 9, 0.4, -17.6, -2.1, spec),
    };
    const QString page =
        QCReport(spec, -16, -1)
            .html(QCReport::rowsAfterRun(items), u"0.1.0"_s, QDateTime(QDate(2026, 12, 18), QTime(18, 30)));
    QFile file(folder + u"/qc-report.html"_s);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(page.toUtf8()) > 0;
}

bool Screenshots::renderPictureScreens(const QString& folder, const QString&)
{
    bool ok = true;
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::ru}) {
        LanguageManager::shared().setSelection(language);
        const AudioFileItem item = renderedItem();
        ItemDetailView sheet(item, nullptr, 11.2, LoudnessPlotData::forItem(item, -16, -1),
                             std::make_shared<FakePanels>());
        sheet.setPalette(SVTheme::darkPalette());
        sheet.show();
        settle();
        ok &= save(&sheet, folder, u"item-curve-"_s + AppLanguages::rawValue(language));
    }
    LanguageManager::shared().setSelection(AppLanguage::en);
    {
        // A finished batch: most reached the target, two were held by the ceiling, one failed.
        BatchOverviewView overview;
        overview.resize(640, 320);
        QList<BatchOverviewView::Entry> entries;
        const QStringList names{u"Episode_12_Interview.wav"_s,
                                u"Episode_13.wav"_s,
                                u"Trailer.wav"_s,
                                u"Music_Bed.aiff"_s,
                                u"Ad_Read.mp3"_s,
                                u"Intro_Sting.wav"_s,
                                u"Outro.wav"_s,
                                u"Field_Recording.flac"_s,
                                u"Phone_Guest.m4a"_s};
        const double loudness[] = {-27.2, -24.8, -14.9, -19.5, -17.2, -9.8, -21.3, -33.5, -29.0};
        const double range[] = {11.8, 7.2, 4.1, 9.6, 3.2, 2.4, 6.1, 16.5, 5.3};
        for (qsizetype i = 0; i < names.size(); ++i) {
            BatchOverviewView::Mark mark = BatchOverviewView::Mark::reached;
            if (i == 5 || i == 7) {
                mark = BatchOverviewView::Mark::peakLimited;
            } else if (i == 8) {
                mark = BatchOverviewView::Mark::failed;
            }
            entries.append({QUuid::createUuid(), names.at(i), loudness[i], range[i], mark});
        }
        overview.setEntries(entries, -16);
        overview.show();
        settle();
        ok &= save(&overview, folder, u"batch-overview"_s);
    }
    return ok;
}
