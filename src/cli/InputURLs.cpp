/*
 * Turns command-line inputs into file URLs, in the same order and number. Ordinary names go
 * through Qt's path functions; names that are not UTF-8 are built from their raw bytes.
 */
#include "cli/InputURLs.h"

#include "files/FilePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace InputURLs {

QList<QUrl> resolve(const QStringList& inputs, const QList<QByteArray>& rawArguments)
{
    QList<QUrl> urls;
    urls.reserve(inputs.size());
    QSet<qsizetype> used;
    for (const QString& input : inputs) {
        std::optional<QByteArray> raw;
        if (input.contains(QChar::ReplacementCharacter)) {
            for (qsizetype i = 0; i < rawArguments.size() && !raw; ++i) {
                const QByteArray& candidate = rawArguments.at(i);
                // Different bytes can decode to the same text, so an argument is used once and a
                // second equal input takes the next match.
                if (!used.contains(i) && !FilePaths::isValidUtf8(candidate) &&
                    QString::fromLocal8Bit(candidate) == input) {
                    used.insert(i);
                    raw = candidate;
                }
            }
        }
        // A name that really contains U+FFFD is valid UTF-8, matches nothing above and is handled
        // here.
        if (!raw) {
            urls.append(QUrl::fromLocalFile(QDir::cleanPath(QFileInfo(input).absoluteFilePath())));
            continue;
        }
        QByteArray path = *raw;
        if (!path.startsWith('/')) {
            path.prepend(QFile::encodeName(QDir::currentPath()) + '/');
        }
        urls.append(QUrl::fromEncoded("file://" + path.toPercentEncoding("/")));
    }
    return urls;
}

} // namespace InputURLs
