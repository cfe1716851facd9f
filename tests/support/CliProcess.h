#pragma once

// Runs the built sonavel-cli with a private home, so it never sees the user's settings.

#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace CliProcess {

struct Run {
    int exitCode = -1; // -1: did not start, crashed or hung
    QString out;
    QString err;
};

inline QString configFile(const QString& home)
{
    return home + QStringLiteral("/.config/Velmora Tools/Sonavel.conf");
}

inline void prepare(QProcess& process, const QString& workingDir, const QString& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.remove(QStringLiteral("LANGUAGE"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(workingDir);
    process.setProgram(QStringLiteral(SONAVEL_CLI));
    process.setStandardInputFile(QProcess::nullDevice());
}

inline Run finish(QProcess& process)
{
    Run run;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

inline Run run(const QStringList& arguments, const QString& workingDir, const QString& home)
{
    QProcess process;
    prepare(process, workingDir, home);
    process.setArguments(arguments);
    process.start();
    if (!process.waitForStarted()) {
        return {};
    }
    return finish(process);
}

// What the tool left in the user's settings under `key`, if anything.
inline QVariant storedValue(const QString& home, const QString& key)
{
    return QSettings(configFile(home), QSettings::IniFormat).value(key);
}

} // namespace CliProcess
