/*
 * Sets up the application, the output language and the options, then runs either one batch or a
 * folder watch. The options that only print something are answered before any runner exists and
 * return directly. Both runners work inside the event loop: an interrupt is passed to them, and
 * the status of their finished signal becomes the exit code of the process.
 */
#include "cli/CliOptions.h"
#include "cli/CliRunner.h"
#include "cli/CliTexts.h"
#include "cli/ConsoleWriter.h"
#include "cli/ExitStatus.h"
#include "cli/InterruptNotifier.h"
#include "cli/OpenFileLimit.h"
#include "cli/ResourceFailure.h"
#include "cli/RunLanguage.h"
#include "cli/WatchRunner.h"
#include "controller/BuildInfo.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

#include <memory>

int main(int argc, char* argv[])
{
    // Pictures are drawn with Qt Gui, which needs a platform: the offscreen one, display or not.
    std::unique_ptr<QCoreApplication> application;
    // Asked of the raw arguments, because the kind of application must be settled before Qt can
    // supply the argument list for the full parse.
    if (CliOptions::plotsIn(argc, argv)) {
        // Has to be set before the QGuiApplication is constructed, which picks its platform plugin
        // at that moment.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication& app = *application;
    QCoreApplication::setOrganizationName(QStringLiteral("Velmora Tools"));
    QCoreApplication::setApplicationName(QStringLiteral("Sonavel"));
    QCoreApplication::setApplicationVersion(BuildInfo::appVersion());

    ConsoleWriter console;
    const QStringList arguments = QCoreApplication::arguments();
    // Before any text is made: the usage errors are worded in this language too.
    const RunLanguage language(CliOptions::languageIn(arguments));
    ResourceFailure::install();

    const auto parsed = CliOptions::parse(arguments);
    if (!parsed) {
        console.printMessage(CliTexts::programName() + QStringLiteral(": ") + CliTexts::usageMessage(parsed.error()));
        console.printMessage(CliTexts::tryHelp());
        return ExitStatus::usage;
    }
    CliOptions options = parsed.value();
    for (int i = 1; i < argc; ++i) {
        options.rawArguments.append(QByteArray(argv[i]));
    }
    if (options.showHelp) {
        console.printResult(CliOptions::helpText());
        return ExitStatus::success;
    }
    if (options.listing) {
        console.printResult(CliOptions::listed(*options.listing).join(u'\n'));
        return ExitStatus::success;
    }
    if (options.listSpecs) {
        console.printResult(CliOptions::specList());
        return ExitStatus::success;
    }
    if (options.showVersion) {
        console.printResult(CliTexts::programName() + u' ' + BuildInfo::appVersion() + QStringLiteral(" (") +
                            BuildInfo::buildNumber() + u')');
        return ExitStatus::success;
    }

    const qint64 openFiles = OpenFileLimit::raiseToHard();
    // A limit of zero or less leaves the job count alone. Otherwise, if 16 jobs are asked for and
    // the limit has room for 10, the user is told and 10 are used.
    if (openFiles > 0 && options.jobs > OpenFileLimit::jobsWithin(openFiles)) {
        const int allowed = OpenFileLimit::jobsWithin(openFiles);
        console.printMessage(CliTexts::jobsCapped(options.jobs, allowed));
        options.jobs = allowed;
    }

    InterruptNotifier interrupts;
    if (options.watch) {
        WatchRunner watch(options, console);
        QObject::connect(&interrupts, &InterruptNotifier::interrupted, &watch, &WatchRunner::interrupt);
        QObject::connect(&watch, &WatchRunner::finished, &app, [](int status) { QCoreApplication::exit(status); });
        // Started from the event loop, because start() can finish at once on a bad folder and
        // QCoreApplication::exit() has no effect before exec() runs. The plain runner below is
        // started the same way.
        QTimer::singleShot(0, &watch, &WatchRunner::start);
        return QCoreApplication::exec();
    }
    CliRunner runner(options, console);
    QObject::connect(&interrupts, &InterruptNotifier::interrupted, &runner, &CliRunner::interrupt);
    QObject::connect(&runner, &CliRunner::finished, &app, [](int status) { QCoreApplication::exit(status); });
    QTimer::singleShot(0, &runner, &CliRunner::start);
    return QCoreApplication::exec();
}
