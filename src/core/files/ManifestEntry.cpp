#include "files/ManifestEntry.h"

#include "files/FilePaths.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <array>

using namespace Qt::StringLiterals;

namespace {

// Nanosecond times pass 2^53, past what a JSON number keeps exactly: they are written as text.
QJsonValue exact(qint64 value)
{
    return QString::number(value);
}

std::optional<qint64> readExact(const QJsonValue& value)
{
    bool ok = false;
    const qint64 number = value.toString().toLongLong(&ok);
    return ok ? std::optional(number) : std::nullopt;
}

// `entry` with its numbers, when it names everything an entry must.
std::optional<ManifestEntry> completed(ManifestEntry entry, std::optional<qint64> sourceSize,
                                       std::optional<qint64> sourceModified, std::optional<qint64> outputSize,
                                       std::optional<qint64> outputModified)
{
    if (entry.output.isEmpty() || entry.source.isEmpty() || entry.fingerprint.isEmpty() || !sourceSize ||
        !sourceModified || !outputSize || !outputModified) {
        return std::nullopt;
    }
    entry.sourceSize = *sourceSize;
    entry.sourceModified = *sourceModified;
    entry.outputSize = *outputSize;
    entry.outputModified = *outputModified;
    return entry;
}

std::optional<qint64> readExact(QByteArrayView text)
{
    bool ok = false;
    const qint64 number = QString::fromLatin1(text).toLongLong(&ok);
    return ok ? std::optional(number) : std::nullopt;
}

// A line exactly as toJsonLine() writes it (compact, the keys in their order, no escapes, valid UTF-8) is read
// without the JSON parser, which was most of the cost of reading a large record; any other line goes through it.
std::optional<ManifestEntry> fromCompactLine(QByteArrayView line)
{
    static const std::array<QByteArray, 7> prefixes{
        "{\"fingerprint\":\"", "\",\"output\":\"",         "\",\"outputModified\":\"", "\",\"outputSize\":\"",
        "\",\"source\":\"",    "\",\"sourceModified\":\"", "\",\"sourceSize\":\""};
    std::array<QByteArrayView, 7> values;
    qsizetype at = 0;
    for (size_t i = 0; i < prefixes.size(); ++i) {
        if (!line.sliced(at).startsWith(prefixes[i])) {
            return std::nullopt;
        }
        at += prefixes[i].size();
        qsizetype end = at;
        while (end < line.size() && line[end] != '"') {
            // An escape or a raw control character: the parser decides.
            if (line[end] == '\\' || static_cast<unsigned char>(line[end]) < 0x20) {
                return std::nullopt;
            }
            ++end;
        }
        if (end == line.size()) {
            return std::nullopt;
        }
        values[i] = line.sliced(at, end - at);
        at = end;
    }
    if (line.sliced(at) != QByteArrayView("\"}")) {
        return std::nullopt;
    }
    for (const QByteArrayView text : {values[0], values[1], values[4]}) {
        if (!FilePaths::isValidUtf8(text)) {
            return std::nullopt;
        }
    }
    ManifestEntry entry;
    entry.fingerprint = QString::fromUtf8(values[0]);
    entry.output = QString::fromUtf8(values[1]);
    entry.source = QString::fromUtf8(values[4]);
    return completed(std::move(entry), readExact(values[6]), readExact(values[5]), readExact(values[3]),
                     readExact(values[2]));
}

} // namespace

QJsonObject ManifestEntry::toJson() const
{
    return {{u"output"_s, output},
            {u"source"_s, source},
            {u"sourceSize"_s, exact(sourceSize)},
            {u"sourceModified"_s, exact(sourceModified)},
            {u"fingerprint"_s, fingerprint},
            {u"outputSize"_s, exact(outputSize)},
            {u"outputModified"_s, exact(outputModified)}};
}

QByteArray ManifestEntry::toJsonLine() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

std::optional<ManifestEntry> ManifestEntry::fromJson(const QJsonObject& object)
{
    ManifestEntry entry;
    entry.output = object.value(u"output"_s).toString();
    entry.source = object.value(u"source"_s).toString();
    entry.fingerprint = object.value(u"fingerprint"_s).toString();
    return completed(std::move(entry), readExact(object.value(u"sourceSize"_s)),
                     readExact(object.value(u"sourceModified"_s)), readExact(object.value(u"outputSize"_s)),
                     readExact(object.value(u"outputModified"_s)));
}

std::optional<ManifestEntry> ManifestEntry::fromJsonLine(QByteArrayView line)
{
    if (auto entry = fromCompactLine(line)) {
        return entry;
    }
    return fromJson(QJsonDocument::fromJson(line.toByteArray()).object());
}
