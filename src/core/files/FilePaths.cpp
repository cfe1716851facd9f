#include "files/FilePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace FilePaths {

namespace {

// Whether cleaning would leave `path` as it is: absolute, no empty, "." or ".." part, no trailing slash.
bool isAbsoluteAndClean(const QString& path)
{
    if (!path.startsWith(u'/')) {
        return false;
    }
    const qsizetype size = path.size();
    if (size == 1) {
        return true;
    }
    if (path.back() == u'/') {
        return false;
    }
    const QChar* text = path.constData();
    for (qsizetype at = 0; at < size; ++at) {
        if (text[at] != u'/') {
            continue;
        }
        // The part after this slash.
        const QChar next = at + 1 < size ? text[at + 1] : QChar();
        if (next == u'/') {
            return false;
        }
        if (next == u'.') {
            const QChar after = at + 2 < size ? text[at + 2] : QChar(u'/');
            if (after == u'/' || (after == u'.' && (at + 3 >= size || text[at + 3] == u'/'))) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

QString standardized(const QString& path)
{
    if (path.isEmpty()) {
        return {};
    }
    // Most paths a run handles are already clean: they are kept as they are, without a copy.
    if (isAbsoluteAndClean(path)) {
        return path;
    }
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString cleaned(const QString& path)
{
    return isAbsoluteAndClean(path) ? path : QDir::cleanPath(path);
}

QString standardized(const QUrl& url)
{
    return standardized(url.toLocalFile());
}

static qsizetype extensionDot(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A dot in first place marks a hidden file, not an extension: .flac has none, while a.b.flac
    // splits at its last dot.
    return dot > 0 ? dot : -1;
}

QString extension(const QString& fileName)
{
    const qsizetype dot = extensionDot(fileName);
    return dot < 0 ? QString() : fileName.mid(dot + 1);
}

QString baseName(const QString& fileName)
{
    const qsizetype dot = extensionDot(fileName);
    return dot < 0 ? fileName : fileName.left(dot);
}

std::optional<SourceAudioFormat> sourceFormat(const QString& fileName)
{
    return SourceAudioFormats::fromRawValue(extension(fileName).toLower());
}

QString withTrailingSlash(const QString& path)
{
    // The root already ends in a slash; a second one would make a prefix that no clean path starts
    // with.
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

bool isSameOrInside(const QString& path, const QString& ancestor)
{
    if (path == ancestor) {
        return true;
    }
    // As path.startsWith(withTrailingSlash(ancestor)), without making that string: it is asked for every source.
    if (ancestor.endsWith(u'/')) {
        return path.startsWith(ancestor);
    }
    return path.size() > ancestor.size() && path.at(ancestor.size()) == u'/' && path.startsWith(ancestor);
}

namespace {

// The length of the valid UTF-8 sequence at `at`, or 0 when the byte there starts none.
qsizetype utf8SequenceLength(QByteArrayView bytes, qsizetype at)
{
    const auto byte = [&bytes](qsizetype i) { return static_cast<unsigned char>(bytes.at(i)); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        return 1;
    }
    qsizetype length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // No overlong forms, no surrogates.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (at + length > bytes.size()) {
        return 0;
    }
    if (byte(at + 1) < low || byte(at + 1) > high) {
        return 0;
    }
    for (qsizetype i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

} // namespace

bool isValidUtf8(QByteArrayView bytes)
{
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype length = utf8SequenceLength(bytes, at);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

QString displayName(const QByteArray& bytes)
{
    QString name;
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype length = utf8SequenceLength(bytes, at);
        if (length == 0) {
            name += QStringLiteral("\\x") +
                    QString::number(static_cast<unsigned char>(bytes.at(at)), 16).toUpper().rightJustified(2, u'0');
            // Moving on by one byte lets decoding resume at the next valid sequence: the lone byte
            // E9 shows as \xE9 and the rest stays readable.
            ++at;
            continue;
        }
        name += QString::fromUtf8(bytes.mid(at, length));
        at += length;
    }
    return name;
}

QByteArray localPathBytes(const QUrl& url)
{
    // The fully encoded path is plain ASCII, so toLatin1() loses nothing, and %E9 comes back as
    // the single byte E9.
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

QString stemFitting(const QString& stem, const QString& tail)
{
    constexpr qsizetype nameMax = 255;
    // UTF-8 takes at most three bytes for each UTF-16 unit: a short name fits without being encoded.
    if (3 * (stem.size() + tail.size()) <= nameMax) {
        return stem;
    }
    const qsizetype room = nameMax - QFile::encodeName(tail).size();
    QString fitted = stem;
    while (fitted.size() > 1 && QFile::encodeName(fitted).size() > room) {
        // Never half a surrogate pair.
        fitted.chop(fitted.size() >= 2 && fitted.back().isLowSurrogate() ? 2 : 1);
    }
    return fitted;
}

} // namespace FilePaths
