#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Remembers the output folder across launches: its absolute path as UTF-8
// bytes under one key of the user's settings.
class OutputFolderStore {
public:
    static inline const QString defaultKey = QStringLiteral("outputFolderBookmark");

    // `settingsFile` empty: the user's store; tests pass a private file.
    explicit OutputFolderStore(const QString& settingsFile = {}, const QString& key = defaultKey)
        : m_settingsFile(settingsFile)
        , m_key(key)
    {
    }
    virtual ~OutputFolderStore() = default;

    virtual std::optional<QUrl> restore() const;
    virtual void save(const QUrl& folderURL) const;

    const QString& settingsFile() const { return m_settingsFile; }
    const QString& key() const { return m_key; }

private:
    QString m_settingsFile;
    QString m_key;
};
