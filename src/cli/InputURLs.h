#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QUrl>

// The command line's inputs as URLs for the import.
namespace InputURLs {
// `inputs` made absolute and clean. An input whose bytes on the command line are not UTF-8 arrives
// decoded with U+FFFD in place of them; its bytes are found again in `rawArguments` (argv as given)
// and kept in the URL percent-encoded, so the import can name it as skipped rather than missing.
QList<QUrl> resolve(const QStringList& inputs, const QList<QByteArray>& rawArguments);
} // namespace InputURLs
