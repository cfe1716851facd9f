// Placeholders until the text table lands.
#include "text/ErrorTranslator.h"
#include "text/L.h"

namespace L {
// Texts without an argument return a null QString. It compares equal to an empty string and adds
// nothing when joined to other text, so callers need no special case for it.
QString appSubtitle() { return {}; }
QString processingComplete() { return {}; }
// A count comes back as bare digits, without grouping or a noun: 1500 gives "1500" and 0 gives
// "0". The caller's locale has no effect on the result.
QString files(qint64 n) { return QString::number(n); }
QString filesProcessed(qint64 n) { return QString::number(n); }
QString reachedTarget(qint64 n) { return QString::number(n); }
QString converted(qint64 n) { return QString::number(n); }
QString peakLimited(qint64 n) { return QString::number(n); }
QString failedCount(qint64 n) { return QString::number(n); }
QString revealOutputFolder() { return {}; }
QString processNewFiles() { return {}; }
QString panelSelectFiles() { return {}; }
QString panelSelectFolder() { return {}; }
QString panelChooseDestination() { return {}; }
QString dropHere() { return {}; }
QString filesLoaded(qint64 n) { return QString::number(n); }
QString folders(qint64 n) { return QString::number(n); }
QString individualFiles() { return {}; }
QString analyzeLoudness() { return {}; }
QString processFiles(qint64 n) { return QString::number(n); }
QString filesReady(qint64 n) { return QString::number(n); }
// The two numbers are joined directly, done first: 3 of 12 gives "312". The result cannot be split
// back into its parts.
QString analyzingProgress(qint64 done, qint64 total) { return QString::number(done) + QString::number(total); }
QString processingProgress(qint64 done, qint64 total) { return QString::number(done) + QString::number(total); }
QString noOutputFolder() { return {}; }
QString added(qint64 n) { return QString::number(n); }
QString alreadyInQueue(qint64 n) { return QString::number(n); }
QString unsupportedIgnored(qint64 n) { return QString::number(n); }
QString normalizeLoudness() { return {}; }
QString truePeakCeiling() { return {}; }
QString noFolderSelected() { return {}; }
QString revealWhenComplete() { return {}; }
QString noFilesInQueue() { return {}; }
QString removeFromQueue() { return {}; }
QString processSelected(qint64 n) { return QString::number(n); }
QString ofFiles(qint64 done, qint64 total) { return QString::number(done) + QString::number(total); }
QString warnInsideSource() { return {}; }
QString warnNotWritable() { return {}; }
QString supportMenuItem() { return {}; }
QString supportTitle() { return {}; }
QString supportBody() { return {}; }
QString supportChannelButton() { return {}; }
} // namespace L

// Neither argument is read, hence no parameter names. Whatever the error, the result is the same
// value-initialised FriendlyError.
FriendlyError ErrorTranslator::translate(const ProcessingError&, const QString&)
{
    return {};
}
