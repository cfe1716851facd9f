#pragma once

#include "base/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Why a target file could not be read; `field` names the offending field ("integrated.target"), empty for
// the file as a whole.
struct DeliverySpecError {
    enum class Kind { unreadable, notJson, notObject, missingField, wrongType, outOfRange, unknownField };
    Kind kind = Kind::notJson;
    QString field;
    // The system's reason a file could not be read, or the parser's for text that is not JSON.
    QString reason;

    bool operator==(const DeliverySpecError&) const = default;
};

// What a broadcaster or platform asks of a delivered file. Every rule but the name is optional.
struct DeliverySpec {
    struct Integrated {
        double target = -23;  // LUFS
        double tolerance = 1; // LU either side
        bool operator==(const Integrated&) const = default;
    };
    struct Range {
        std::optional<double> min; // LU
        std::optional<double> max;
        bool operator==(const Range&) const = default;
    };

    // The built-in id ("ebu-r128"); empty for a delivery target read from a file.
    QString id;
    QString name;
    // The document the delivery target comes from; empty for a file that names none.
    QString source;
    std::optional<Integrated> integrated;
    std::optional<double> truePeakMax;  // dBTP
    std::optional<double> shortTermMax; // LUFS
    std::optional<double> momentaryMax; // LUFS
    std::optional<Range> loudnessRange;
    std::optional<int> sampleRate;
    std::optional<int> channels;

    static const QList<DeliverySpec>& builtIn();
    static std::optional<DeliverySpec> withId(const QString& id);
    // "ebu-r128, ebu-r128-s1, …"
    static QString builtInIds();

    // {"name": "…", "integrated": {"target": -16, "tolerance": 1}, "truePeakMax": -1.5, "shortTermMax": -18,
    //  "momentaryMax": -10, "loudnessRange": {"min": 3, "max": 15}, "sampleRate": 48000, "channels": 2,
    //  "source": "…"}; a misspelt field is an error rather than a rule silently left out.
    static Result<DeliverySpec, DeliverySpecError> fromJson(const QByteArray& json);
    static Result<DeliverySpec, DeliverySpecError> fromFile(const QString& path);

    bool operator==(const DeliverySpec&) const = default;
};
