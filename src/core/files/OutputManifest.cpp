#include "files/OutputManifest.h"

#include "model/SourceStamp.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int formatVersion = 1;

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

QJsonObject toJson(const ManifestEntry& entry)
{
    return {{u"output"_s, entry.output},
            {u"source"_s, entry.source},
            {u"sourceSize"_s, exact(entry.sourceSize)},
            {u"sourceModified"_s, exact(entry.sourceModified)},
            {u"fingerprint"_s, entry.fingerprint},
            {u"outputSize"_s, exact(entry.outputSize)},
            {u"outputModified"_s, exact(entry.outputModified)}};
}

std::optional<ManifestEntry> fromJson(const QJsonObject& object)
{
    ManifestEntry entry;
    entry.output = object.value(u"output"_s).toString();
    entry.source = object.value(u"source"_s).toString();
    entry.fingerprint = object.value(u"fingerprint"_s).toString();
    const auto sourceSize = readExact(object.value(u"sourceSize"_s));
    const auto sourceModified = readExact(object.value(u"sourceModified"_s));
    const auto outputSize = readExact(object.value(u"outputSize"_s));
    const auto outputModified = readExact(object.value(u"outputModified"_s));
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

QString folderOf(const QString& relativePath)
{
    const qsizetype slash = relativePath.lastIndexOf(u'/');
    return slash < 0 ? QString() : relativePath.left(slash);
}

// Held for the lifetime of the object; released when the descriptor closes.
class AdvisoryLock {
public:
    explicit AdvisoryLock(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666))
    {
        if (m_fd < 0) {
            m_error = errno;
            return;
        }
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                m_error = errno;
                break;
            }
        }
    }
    ~AdvisoryLock()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    AdvisoryLock(const AdvisoryLock&) = delete;
    AdvisoryLock& operator=(const AdvisoryLock&) = delete;

    int error() const { return m_error; }

private:
    int m_fd = -1;
    int m_error = 0;
};

} // namespace

QHash<QString, ManifestEntry> OutputManifest::read(const QString& path)
{
    QHash<QString, ManifestEntry> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return entries;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    const QJsonArray outputs = document.object().value(u"outputs"_s).toArray();
    for (const QJsonValue& value : outputs) {
        if (const auto entry = fromJson(value.toObject())) {
            entries.insert(entry->output, *entry);
        }
    }
    return entries;
}

OutputManifest OutputManifest::load(const QString& root)
{
    OutputManifest manifest;
    manifest.m_root = root;
    manifest.m_entries = read(QDir(root).filePath(QString::fromLatin1(fileName)));
    for (auto it = manifest.m_entries.cbegin(); it != manifest.m_entries.cend(); ++it) {
        manifest.m_outputsBySource.insert(it->source, it.key());
    }
    return manifest;
}

std::optional<QString> OutputManifest::record(const QString& root, const QList<ManifestEntry>& entries)
{
    if (entries.isEmpty()) {
        return std::nullopt;
    }
    const QDir folder(root);
    const AdvisoryLock lock(folder.filePath(QString::fromLatin1(lockFileName)));
    if (lock.error() != 0) {
        return qt_error_string(lock.error());
    }
    // Another process may have written since this one last read: merge into what is there now.
    const QString path = folder.filePath(QString::fromLatin1(fileName));
    QHash<QString, ManifestEntry> merged = read(path);
    for (const ManifestEntry& entry : entries) {
        merged.insert(entry.output, entry);
    }
    QStringList outputs = merged.keys();
    std::sort(outputs.begin(), outputs.end());
    QJsonArray array;
    for (const QString& output : outputs) {
        array.append(toJson(merged.value(output)));
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString();
    }
    file.write(QJsonDocument(QJsonObject{{u"version"_s, formatVersion}, {u"outputs"_s, array}})
                   .toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        return file.errorString();
    }
    return std::nullopt;
}

std::optional<ManifestEntry> OutputManifest::upToDate(const QString& sourcePath, const QString& folder,
                                                      const QString& fingerprint) const
{
    const auto outputs = m_outputsBySource.values(sourcePath);
    if (outputs.isEmpty()) {
        return std::nullopt;
    }
    const std::optional<SourceStamp> source = SourceStamp::of(sourcePath);
    if (!source) {
        return std::nullopt;
    }
    for (const QString& output : outputs) {
        const ManifestEntry& entry = m_entries.value(output);
        if (entry.fingerprint != fingerprint || folderOf(entry.output) != folder ||
            SourceStamp{entry.sourceSize, entry.sourceModified} != *source) {
            continue;
        }
        const std::optional<SourceStamp> written = SourceStamp::of(QDir(m_root).filePath(entry.output));
        if (written && *written == SourceStamp{entry.outputSize, entry.outputModified}) {
            return entry;
        }
    }
    return std::nullopt;
}
