#pragma once

#include "model/SourceAudioFormat.h"

#include <QString>
#include <QUrl>

#include <optional>

// Path rules shared by the import, naming and output services.
namespace FilePaths {
// Absolute, "." and ".." removed, links left as they are, no trailing slash.
QString standardized(const QString& path);
QString standardized(const QUrl& url);
// QDir::cleanPath(), without a copy for a path that is already absolute and clean.
QString cleaned(const QString& path);

// Text after the last dot of a file name; empty when there is none. A name
// that starts with its only dot (".wav") has no extension.
QString extension(const QString& fileName);
// The name without its last extension.
QString baseName(const QString& fileName);

// The supported format of a file name, by its lower-cased extension.
std::optional<SourceAudioFormat> sourceFormat(const QString& fileName);

// `stem` cut by whole characters so that stem + `tail` fits one file name (255 bytes); at least one character kept.
QString stemFitting(const QString& stem, const QString& tail);

// `path` itself when it already ends with "/", else `path` + "/".
QString withTrailingSlash(const QString& path);
// Equal to `ancestor`, or below it.
bool isSameOrInside(const QString& path, const QString& ancestor);

// A path's bytes as a name to show: valid UTF-8 as it is, every other byte as "\xE9".
QString displayName(const QByteArray& bytes);
// Valid UTF-8 throughout.
bool isValidUtf8(QByteArrayView bytes);
// The bytes of a local file URL's path, also those that are not UTF-8 (kept percent-encoded by QUrl).
QByteArray localPathBytes(const QUrl& url);
} // namespace FilePaths
