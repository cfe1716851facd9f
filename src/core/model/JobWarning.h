#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// Something a finished job tells the user about its output. A value, so its words follow the language.
struct JobWarning {
    enum class Kind {
        // The source is too quiet to measure: copied without gain.
        tooQuietToMeasure,
        // The true-peak ceiling held the gain below `value`, the target.
        peakLimited,
        // The output measures `value` LUFS where `other` was planned.
        loudnessOff,
        // The output's true peak `value` is over the ceiling `other`.
        peakOver,
        // Accepted although damaged; `stretches` could not be decoded.
        renderedDespiteDamage,
        coverNotKept,
        downmixedToStereo,
        // The numbered name `name` lost characters to fit the file system.
        nameShortened,
        // A video's audio track `value` written in `names[1]` where its `names[0]` could not be kept.
        trackWrittenAs,
        // The streams of a video its container refused, left out as asked.
        streamsLeftOut,
    };

    // A stream of a video, as the engine names it.
    struct Stream {
        int stream = 0;
        QString codec;
        QString type;
        bool operator==(const Stream&) const = default;
    };

    Kind kind = Kind::tooQuietToMeasure;
    double value = 0;
    double other = 0;
    QList<std::pair<double, double>> stretches = {};
    QString name = {};
    QStringList names = {};
    QList<Stream> streams = {};

    static JobWarning tooQuietToMeasure() { return {Kind::tooQuietToMeasure}; }
    static JobWarning peakLimited(double target) { return {Kind::peakLimited, target}; }
    static JobWarning loudnessOff(double measuredLUFS, double plannedLUFS)
    {
        return {Kind::loudnessOff, measuredLUFS, plannedLUFS};
    }
    static JobWarning peakOver(double measuredTruePeak, double ceiling)
    {
        return {Kind::peakOver, measuredTruePeak, ceiling};
    }
    static JobWarning renderedDespiteDamage(const QList<std::pair<double, double>>& stretches)
    {
        return {Kind::renderedDespiteDamage, 0, 0, stretches};
    }
    static JobWarning coverNotKept() { return {Kind::coverNotKept}; }
    static JobWarning downmixedToStereo() { return {Kind::downmixedToStereo}; }
    static JobWarning nameShortened(const QString& outputFileName)
    {
        return {Kind::nameShortened, 0, 0, {}, outputFileName};
    }

    static JobWarning trackWrittenAs(int number, const QString& sourceCodec, const QString& writtenCodec)
    {
        return {Kind::trackWrittenAs, double(number), 0, {}, {}, {sourceCodec, writtenCodec}};
    }
    static JobWarning streamsLeftOut(const QList<Stream>& streams)
    {
        return {Kind::streamsLeftOut, 0, 0, {}, {}, {}, streams};
    }

    // What the render noticed on its way (damage let pass, a cover, channels or streams not kept): said on one
    // line together.
    bool isRenderNotice() const
    {
        return kind == Kind::renderedDespiteDamage || kind == Kind::coverNotKept || kind == Kind::downmixedToStereo ||
               kind == Kind::trackWrittenAs || kind == Kind::streamsLeftOut;
    }

    bool operator==(const JobWarning&) const = default;
};
