#pragma once

// One command-line test's world: a fresh temporary tree with a private home, sources made in it with
// ffmpeg, and the built sonavel-cli run inside it. A test class inherits it and calls reset() in init().

#include "AudioFixtures.h"
#include "CliProcess.h"
#include "TestLanguage.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

class CliFixture {
public:
    // A new empty tree with its home folder; false when it could not be made.
    bool reset()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        return m_dir->isValid() && QDir(m_dir->path()).mkpath(QStringLiteral("home"));
    }

    // The tree, the tool's working folder.
    QString root() const { return m_dir->path(); }
    QString path(const QString& relative) const { return m_dir->filePath(relative); }
    QString home() const { return path(QStringLiteral("home")); }

    // A 1 kHz sine of `seconds` peaking at `peak` dBFS at `relative`, its folders made.
    bool tone(const QString& relative, double seconds, double peak, int rate = 48000) const
    {
        return QDir().mkpath(QFileInfo(path(relative)).absolutePath()) &&
               AudioFixtures::makeTone(path(relative), seconds, peak, rate);
    }

    // The tool run in the tree with `arguments`, to its end.
    CliProcess::Run cli(const QStringList& arguments) const { return CliProcess::run(arguments, root(), home()); }

    // A process that runs the tool in the tree, for a test that drives it itself.
    void prepare(QProcess& process) const { CliProcess::prepare(process, root(), home()); }

    // The hidden .svpart- files a render left anywhere below `folder`.
    static QStringList partFiles(const QString& folder)
    {
        QStringList found;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            if (QFileInfo(file).fileName().startsWith(QLatin1String(".svpart-"))) {
                found.append(file);
            }
        }
        return found;
    }

    // What the tool left in the private home's settings under `key`, if anything.
    QVariant storedValue(const QString& key) const { return CliProcess::storedValue(home(), key); }

    // For a test that makes texts itself: standard paths in test mode and the shared language manager, in
    // English, on a settings file of its own.
    bool installLanguage()
    {
        m_languageStore = std::make_unique<QTemporaryDir>();
        if (!m_languageStore->isValid()) {
            return false;
        }
        installTestLanguage(*m_languageStore);
        return true;
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QTemporaryDir> m_languageStore;
};
