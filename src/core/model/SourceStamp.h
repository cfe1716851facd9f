#pragma once

#include <QString>

#include <optional>

struct stat;

// A source file's size and modification time as they were when it was measured:
// a change in either means the measurement no longer describes the file.
struct SourceStamp {
    qint64 size = 0;
    qint64 modifiedNanoseconds = 0;

    // Absent when the file cannot be looked at.
    static std::optional<SourceStamp> of(const QString& path);
    // From a stat() already made.
    static SourceStamp of(const struct stat& info);

    bool operator==(const SourceStamp&) const = default;
};
