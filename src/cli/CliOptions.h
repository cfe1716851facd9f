#pragma once

#include "base/Result.h"
#include "cli/CliUsageError.h"
#include "model/DeliverySpec.h"
#include "model/EngineLimits.h"
#include "model/ProcessingSettings.h"
#include "text/AppLanguage.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One invocation of the command-line tool, parsed and checked.
struct CliOptions {
    // Files and folders in the order given, as typed.
    QStringList inputs;
    // The arguments' own bytes (argv without the program), for inputs whose names are not UTF-8.
    QList<QByteArray> rawArguments;
    QString outputFolder;
    // Everything the batch uses except the output folder.
    ProcessingSettings settings;
    std::optional<QString> reportFile;
    // A folder for one loudness picture (PNG) per measured file.
    std::optional<QString> plotFolder;
    bool dryRun = false;
    bool quiet = false;
    // One JSON object per file and a summary object on standard output; the human lines on standard error.
    bool json = false;
    // -j auto unless told: one job per core, up to autoJobsCap.
    int jobs = autoJobs();
    AppLanguage language = AppLanguage::system;
    // --check: measure and judge against the delivery target, writing nothing but the report.
    std::optional<DeliverySpec> checkSpec;
    bool listSpecs = false;
    bool showHelp = false;
    bool showVersion = false;
    // --list-presets, --list-formats: the accepted values, one a line, for scripts and shell completion.
    enum class Listing { presets, formats };
    std::optional<Listing> listing;
    // --watch: keep running and process what settles in the input folders.
    bool watch = false;

    // Tag mode writes into the sources: no output folder.
    bool tagMode() const { return settings.writeTags; }

    // `arguments` starts with the program name, as QCoreApplication::arguments() does.
    static Result<CliOptions, CliUsageError> parse(const QStringList& arguments);
    // The --language value alone, read before any text is made; none when absent or unknown.
    static std::optional<AppLanguage> languageIn(const QStringList& arguments);
    static QStringList listed(Listing listing);
    // The cores this process may use, 1 \u2026 autoJobsCap: each job keeps about two threads busy.
    static constexpr int autoJobsCap = 16;
    static int autoJobs();
    // The --help page, in the current language.
    static QString helpText();
    // Whether the arguments ask for pictures, read before the application object is made: drawing them
    // needs Qt Gui's (offscreen) platform.
    static bool plotsIn(int argc, char** argv);
    // The id list and the built-in delivery targets with their rules and sources, for --list-specs.
    static QString specList();

    bool operator==(const CliOptions&) const = default;
};
