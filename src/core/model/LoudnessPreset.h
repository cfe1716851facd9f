#pragma once

#include <QList>
#include <QString>

#include <optional>

struct LoudnessPreset {
    QString id;
    QString name;
    std::optional<double> targetLUFS;
    bool isCustom = false;

    static const QList<LoudnessPreset>& builtIn();
    // The built-in preset with that id, if any.
    static std::optional<LoudnessPreset> withId(const QString& id);

    QString localizedName() const;
    QString localizedDisplayLabel() const;

    bool operator==(const LoudnessPreset&) const = default;
};
