#pragma once

#include <QString>

// Failures of the runner itself.
struct FFmpegError {
    enum class Kind { launchFailed, binaryNotFound };

    Kind kind = Kind::binaryNotFound;
    // The platform's description, for `launchFailed`.
    QString description;

    static FFmpegError launchFailed(const QString& description) { return {Kind::launchFailed, description}; }
    static FFmpegError binaryNotFound() { return {Kind::binaryNotFound, {}}; }

    bool operator==(const FFmpegError&) const = default;
};
