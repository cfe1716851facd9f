#include "cli/CliOptions.h"

#include "cli/CliTexts.h"
#include "model/DeliveryCheck.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QLocale>
#include <QThread>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString outputName = QStringLiteral("output");
const QString presetName = QStringLiteral("preset");
const QString targetName = QStringLiteral("target");
const QString ceilingName = QStringLiteral("ceiling");
const QString convertOnlyName = QStringLiteral("convert-only");
const QString limitName = QStringLiteral("limit");
const QString formatName = QStringLiteral("format");
const QString bitDepthName = QStringLiteral("bit-depth");
const QString sampleRateName = QStringLiteral("sample-rate");
const QString prefixName = QStringLiteral("prefix");
const QString reportName = QStringLiteral("report");
const QString plotName = QStringLiteral("plot");
const QString dryRunName = QStringLiteral("dry-run");
const QString jobsName = QStringLiteral("jobs");
const QString languageName = QStringLiteral("language");
const QString quietName = QStringLiteral("quiet");
const QString helpName = QStringLiteral("help");
const QString albumName = QStringLiteral("album");
// --album=batch, as the parser is handed it: its options take a value always or never.
const QString albumBatchName = QStringLiteral("album-batch");
const QString dualMonoName = QStringLiteral("dual-mono");
const QString acceptDamagedName = QStringLiteral("accept-damaged");
const QString dropUnsupportedName = QStringLiteral("drop-unsupported-streams");
const QString skipExistingName = QStringLiteral("skip-existing");
const QString audioTracksName = QStringLiteral("audio-tracks");
const QString jsonName = QStringLiteral("json");
const QString versionName = QStringLiteral("version");
const QString tagName = QStringLiteral("tag");
const QString preserveMtimeName = QStringLiteral("preserve-mtime");
const QString watchName = QStringLiteral("watch");
const QString listPresetsName = QStringLiteral("list-presets");
const QString listFormatsName = QStringLiteral("list-formats");
const QString checkName = QStringLiteral("check");
const QString deliverToName = QStringLiteral("spec");
const QString listSpecsName = QStringLiteral("list-specs");

QString longForm(const QString& name)
{
    return QStringLiteral("--") + name;
}

void addOptions(QCommandLineParser& parser)
{
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    parser.setApplicationDescription(CliTexts::appDescription());
    parser.addPositionalArgument(QStringLiteral("inputs"), CliTexts::inputsArgument(),
                                 QStringLiteral("<file-or-folder>..."));
    const auto add = [&parser](const QStringList& names, const QString& description, const QString& valueName = {}) {
        parser.addOption(QCommandLineOption(names, description, valueName));
    };
    add({QStringLiteral("o"), outputName}, CliTexts::outputOption(), QStringLiteral("DIR"));
    add({QStringLiteral("p"), presetName}, CliTexts::presetOption(), QStringLiteral("ID"));
    add({QStringLiteral("t"), targetName}, CliTexts::targetOption(), QStringLiteral("LUFS"));
    add({QStringLiteral("c"), ceilingName}, CliTexts::ceilingOption(), QStringLiteral("DBTP"));
    add({limitName}, CliTexts::limitOption());
    add({convertOnlyName}, CliTexts::convertOnlyOption());
    add({QStringLiteral("f"), formatName}, CliTexts::formatOption(), QStringLiteral("MODE"));
    add({QStringLiteral("b"), bitDepthName}, CliTexts::bitDepthOption(), QStringLiteral("16|24|keep"));
    add({QStringLiteral("r"), sampleRateName}, CliTexts::sampleRateOption(), QStringLiteral("keep|44100|48000"));
    add({prefixName}, CliTexts::prefixOption(), QStringLiteral("TEXT"));
    add({reportName}, CliTexts::reportOption(), QStringLiteral("FILE"));
    add({checkName}, CliTexts::checkOption(), QStringLiteral("TARGET"));
    add({deliverToName}, CliTexts::specOption(), QStringLiteral("TARGET"));
    add({listSpecsName}, CliTexts::listSpecsOption());
    add({albumName}, CliTexts::albumOption());
    QCommandLineOption albumBatch(albumBatchName);
    albumBatch.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(albumBatch);
    add({dualMonoName}, CliTexts::dualMonoOption());
    add({acceptDamagedName}, CliTexts::acceptDamagedOption());
    add({dropUnsupportedName}, CliTexts::dropUnsupportedStreamsOption());
    add({audioTracksName}, CliTexts::audioTracksOption(), QStringLiteral("first|all"));
    add({skipExistingName}, CliTexts::skipExistingOption());
    add({jsonName}, CliTexts::jsonOption());
    add({tagName}, CliTexts::tagOption());
    add({preserveMtimeName}, CliTexts::preserveMtimeOption());
    add({plotName}, CliTexts::plotOption(), QStringLiteral("DIR"));
    add({QStringLiteral("n"), dryRunName}, CliTexts::dryRunOption());
    add({watchName}, CliTexts::watchOption());
    add({QStringLiteral("j"), jobsName}, CliTexts::jobsOption(), QStringLiteral("N|auto"));
    add({languageName}, CliTexts::languageOption(), QStringLiteral("system|en|ru"));
    add({QStringLiteral("q"), quietName}, CliTexts::quietOption());
    add({QStringLiteral("h"), helpName}, CliTexts::helpOption());
    add({QStringLiteral("v"), versionName}, CliTexts::versionOption());
    add({listPresetsName}, CliTexts::listPresetsOption());
    add({listFormatsName}, CliTexts::listFormatsOption());
}

// The error for a value that was understood as text but is not accepted; allowed lists what would
// be.
CliUsageError invalid(const QString& name, const QString& value, const QString& allowed)
{
    CliUsageError error;
    error.kind = CliUsageError::Kind::invalidValue;
    error.option = longForm(name);
    error.value = value;
    error.allowed = allowed;
    return error;
}

// A number with a point, whatever the locale; a typographic minus is taken as a minus.
std::optional<double> number(QString text)
{
    text.replace(u'\u2212', u'-');
    // "1,5" must not be read as fifteen.
    QLocale locale = QLocale::c();
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = locale.toDouble(text.trimmed(), &ok);
    // Words such as "inf" or "nan" can convert without an error, so the result must also be
    // finite. They would otherwise upset the range checks: nan is neither below nor above any
    // limit.
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// %g drops needless zeros, so -9.0 and 0.0 read as "-9 … 0".
QString rangeText(double low, double high)
{
    return QString::asprintf("%g \u2026 %g", low, high);
}

// Both ends of the range are allowed. Whenever this returns nothing it has filled error, which is
// why callers may use *error without a check.
std::optional<double> numberInRange(const QCommandLineParser& parser, const QString& name, double low, double high,
                                    std::optional<CliUsageError>& error)
{
    const QString text = parser.value(name);
    const std::optional<double> value = number(text);
    if (!value || *value < low || *value > high) {
        error = invalid(name, text, rangeText(low, high));
        return std::nullopt;
    }
    return value;
}

// The allowed values named in the message for an unknown preset.
QString presetIds()
{
    QStringList ids;
    for (const LoudnessPreset& preset : LoudnessPreset::builtIn()) {
        ids.append(preset.id);
    }
    return ids.join(QStringLiteral(", "));
}

// The user's word for keeping the format is "keep"; the other modes go by their raw values.
std::optional<OutputFormatMode> formatMode(const QString& text)
{
    if (text == QLatin1String("keep")) {
        return OutputFormatMode::keepOriginal;
    }
    const std::optional<OutputFormatMode> mode = OutputFormatModes::fromRawValue(text);
    // The raw value of keepOriginal is refused, so that "keep" stays the only spelling, as in the
    // list that listed prints.
    if (mode == OutputFormatMode::keepOriginal) {
        return std::nullopt;
    }
    return mode;
}

// Compares the text exactly, so "44.1" or "44100 " gives nothing and the caller reports the
// allowed values.
std::optional<SampleRateMode> sampleRateMode(const QString& text)
{
    if (text == QLatin1String("keep")) {
        return SampleRateMode::preserveOriginal;
    }
    if (text == QLatin1String("44100")) {
        return SampleRateMode::rate44100;
    }
    if (text == QLatin1String("48000")) {
        return SampleRateMode::rate48000;
    }
    return std::nullopt;
}

// QCommandLineParser knows no optional value: "--limit=DB" is read here and handed on as the flag "--limit".
// Nothing after "--" is an option.
QStringList takeLimitValue(QStringList arguments, std::optional<QString>& value)
{
    // From "--limit=9" this leaves "--limit" in the list and puts "9" in value. A plain "--limit"
    // leaves value as it was, and if several carry a value the last one counts. "--limit=" yields
    // an empty text, which readOptions refuses later. The search starts at 1 because the first
    // argument is the program.
    const QString withValue = longForm(limitName) + u'=';
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--")) {
            break;
        }
        if (arguments.at(i).startsWith(withValue)) {
            value = arguments.at(i).mid(withValue.size());
            arguments[i] = longForm(limitName);
        }
    }
    return arguments;
}

// A built-in delivery target by its id, or one from a file: a value naming a .json file or an existing one.
Result<DeliverySpec, CliUsageError> deliveryTargetNamed(const QString& name, const QString& text)
{
    if (const std::optional<DeliverySpec> builtIn = DeliverySpec::withId(text)) {
        return *builtIn;
    }
    if (!text.endsWith(QLatin1String(".json"), Qt::CaseInsensitive) && !QFileInfo(text).isFile()) {
        return invalid(name, text, DeliverySpec::builtInIds() + QStringLiteral(", FILE.json"));
    }
    const auto read = DeliverySpec::fromFile(text);
    if (!read) {
        CliUsageError error;
        error.kind = CliUsageError::Kind::invalidSpecFile;
        error.option = longForm(name);
        error.value = text;
        error.detail = DeliveryCheck::errorText(read.error());
        return error;
    }
    return read.value();
}

Result<CliOptions, CliUsageError> readOptions(const QCommandLineParser& parser,
                                              const std::optional<QString>& limitValue)
{
    CliOptions options;
    options.showHelp = parser.isSet(helpName);
    options.showVersion = parser.isSet(versionName);
    if (parser.isSet(listPresetsName)) {
        options.listing = CliOptions::Listing::presets;
    } else if (parser.isSet(listFormatsName)) {
        options.listing = CliOptions::Listing::formats;
    }
    options.listSpecs = parser.isSet(listSpecsName);
    if (options.showHelp || options.showVersion || options.listing || options.listSpecs) {
        return options;
    }

    std::optional<CliUsageError> error;
    ProcessingSettings& settings = options.settings;

    if (parser.isSet(languageName)) {
        const QString text = parser.value(languageName);
        const std::optional<AppLanguage> language = AppLanguages::fromRawValue(text);
        if (!language) {
            return invalid(languageName, text, QStringLiteral("system, en, ru"));
        }
        options.language = *language;
    }

    options.inputs = parser.positionalArguments();
    if (options.inputs.isEmpty()) {
        return CliUsageError{CliUsageError::Kind::noInput, {}, {}, {}, {}, {}};
    }
    if (parser.isSet(checkName)) {
        for (const QString& other : {deliverToName, convertOnlyName, dryRunName}) {
            if (parser.isSet(other)) {
                return CliUsageError{
                    CliUsageError::Kind::conflictingOptions, longForm(checkName), {}, {}, longForm(other), {}};
            }
        }
        const auto target = deliveryTargetNamed(checkName, parser.value(checkName));
        if (!target) {
            return target.error();
        }
        options.checkSpec = target.value();
    }
    if (parser.isSet(deliverToName)) {
        for (const QString& other : {presetName, targetName, convertOnlyName}) {
            if (parser.isSet(other)) {
                return CliUsageError{
                    CliUsageError::Kind::conflictingOptions, longForm(deliverToName), {}, {}, longForm(other), {}};
            }
        }
        const auto target = deliveryTargetNamed(deliverToName, parser.value(deliverToName));
        if (!target) {
            return target.error();
        }
        settings.deliverySpec = target.value();
    }
    options.outputFolder = parser.value(outputName);
    settings.writeTags = parser.isSet(tagName);
    settings.preserveModificationTime = parser.isSet(preserveMtimeName);
    if (settings.writeTags) {
        if (parser.isSet(outputName)) {
            return CliUsageError{CliUsageError::Kind::tagWithOutput, longForm(outputName), {}, {}, {}, {}};
        }
        // What shapes a rendered copy has no meaning for tags.
        for (const QString& name :
             {presetName, convertOnlyName, formatName, bitDepthName, sampleRateName, prefixName, limitName,
              skipExistingName, ceilingName, watchName, deliverToName, audioTracksName}) {
            if (parser.isSet(name)) {
                return CliUsageError{
                    CliUsageError::Kind::conflictingOptions, longForm(name), {}, {}, longForm(tagName), {}};
            }
        }
        if (options.checkSpec) {
            return CliUsageError{
                CliUsageError::Kind::conflictingOptions, longForm(checkName), {}, {}, longForm(tagName), {}};
        }
    } else if (options.outputFolder.isEmpty() && !options.checkSpec) {
        return CliUsageError{CliUsageError::Kind::missingOutput, {}, {}, {}, {}, {}};
    }

    if (parser.isSet(presetName)) {
        const QString text = parser.value(presetName);
        const std::optional<LoudnessPreset> preset = LoudnessPreset::withId(text);
        if (!preset) {
            return invalid(presetName, text, presetIds());
        }
        settings.selectedPreset = *preset;
    }
    if (parser.isSet(targetName)) {
        if (parser.isSet(presetName) && !settings.selectedPreset.isCustom) {
            return CliUsageError{
                CliUsageError::Kind::conflictingOptions, longForm(targetName), {}, {}, longForm(presetName), {}};
        }
        const std::optional<double> target =
            numberInRange(parser, targetName, EngineLimits::minTargetLUFS, EngineLimits::maxTargetLUFS, error);
        if (!target) {
            return *error;
        }
        const std::optional<LoudnessPreset> custom = LoudnessPreset::withId(QStringLiteral("custom"));
        if (custom) {
            settings.selectedPreset = *custom;
        }
        settings.customTargetLUFS = *target;
    }
    if (parser.isSet(ceilingName)) {
        const std::optional<double> ceiling =
            numberInRange(parser, ceilingName, EngineLimits::minCeilingDBTP, EngineLimits::maxCeilingDBTP, error);
        if (!ceiling) {
            return *error;
        }
        settings.truePeakCeiling = *ceiling;
    } else if (settings.deliverySpec && settings.deliverySpec->truePeakMax) {
        settings.truePeakCeiling =
            std::clamp(*settings.deliverySpec->truePeakMax, EngineLimits::minCeilingDBTP, EngineLimits::maxCeilingDBTP);
    }
    if (settings.deliverySpec && settings.deliverySpec->integrated) {
        if (const std::optional<LoudnessPreset> custom = LoudnessPreset::withId(QStringLiteral("custom"))) {
            settings.selectedPreset = *custom;
        }
        settings.customTargetLUFS = std::clamp(settings.deliverySpec->integrated->target, EngineLimits::minTargetLUFS,
                                               EngineLimits::maxTargetLUFS);
    }
    settings.normalizeLoudness = !parser.isSet(convertOnlyName);

    if (parser.isSet(formatName)) {
        const QString text = parser.value(formatName);
        const std::optional<OutputFormatMode> mode = formatMode(text);
        if (!mode) {
            return invalid(formatName, text, CliTexts::formatsAllowed());
        }
        settings.outputFormatMode = *mode;
    }
    if (parser.isSet(bitDepthName)) {
        const QString text = parser.value(bitDepthName);
        bool ok = false;
        const int raw = text.toInt(&ok);
        // "keep" is the only word; its raw value 0 is no depth to type.
        const std::optional<OutputBitDepth> depth = text == QLatin1String("keep") ? OutputBitDepth::keep
                                                    : ok && raw > 0               ? OutputBitDepths::fromRawValue(raw)
                                                                                  : std::nullopt;
        if (!depth) {
            return invalid(bitDepthName, text, CliTexts::bitDepthAllowed());
        }
        settings.bitDepth = *depth;
    }
    if (parser.isSet(sampleRateName)) {
        const QString text = parser.value(sampleRateName);
        const std::optional<SampleRateMode> mode = sampleRateMode(text);
        if (!mode) {
            return invalid(sampleRateName, text, QStringLiteral("keep, 44100, 48000"));
        }
        settings.sampleRateMode = *mode;
    } else if (settings.deliverySpec && settings.deliverySpec->sampleRate == 44100) {
        settings.sampleRateMode = SampleRateMode::rate44100;
    } else if (settings.deliverySpec && settings.deliverySpec->sampleRate == 48000) {
        settings.sampleRateMode = SampleRateMode::rate48000;
    }
    if (parser.isSet(prefixName)) {
        const QString text = parser.value(prefixName);
        if (text.contains(u'/')) {
            return invalid(prefixName, text, CliTexts::prefixAllowed());
        }
        settings.addPrefix = !text.isEmpty();
        settings.prefix = text;
    }
    if (parser.isSet(reportName)) {
        const QString text = parser.value(reportName);
        if (text.isEmpty()) {
            return invalid(reportName, text, QStringLiteral("FILE"));
        }
        options.reportFile = text;
    }
    if (parser.isSet(plotName)) {
        const QString text = parser.value(plotName);
        if (text.isEmpty()) {
            return invalid(plotName, text, QStringLiteral("DIR"));
        }
        options.plotFolder = text;
    }
    if (parser.isSet(jobsName)) {
        const QString text = parser.value(jobsName);
        bool ok = false;
        const int jobs = text == QLatin1String("auto") ? CliOptions::autoJobs() : text.toInt(&ok);
        if (text != QLatin1String("auto") && (!ok || jobs < 1 || jobs > EngineLimits::maxJobs)) {
            return invalid(jobsName, text, QStringLiteral("auto, 1 \u2026 ") + QString::number(EngineLimits::maxJobs));
        }
        options.jobs = jobs;
    }
    if (parser.isSet(albumBatchName)) {
        settings.albumMode = AlbumMode::wholeBatch;
    } else if (parser.isSet(albumName)) {
        settings.albumMode = AlbumMode::perFolder;
    }
    settings.dualMono = parser.isSet(dualMonoName);
    settings.acceptDamaged = parser.isSet(acceptDamagedName);
    settings.dropUnsupportedStreams = parser.isSet(dropUnsupportedName);
    if (parser.isSet(audioTracksName)) {
        const QString text = parser.value(audioTracksName);
        if (text != QLatin1String("first") && text != QLatin1String("all")) {
            return invalid(audioTracksName, text, QStringLiteral("first, all"));
        }
        settings.everyAudioTrack = text == QLatin1String("all");
    }
    settings.skipUpToDate = parser.isSet(skipExistingName);
    options.json = parser.isSet(jsonName);
    if (parser.isSet(limitName)) {
        const QString text = limitValue.value_or(QStringLiteral("6"));
        if (text != QLatin1String("3") && text != QLatin1String("6") && text != QLatin1String("9")) {
            return invalid(limitName, text, QStringLiteral("3, 6, 9"));
        }
        settings.limitPeaks = true;
        settings.limiterAllowanceDB = text.toDouble();
    }
    options.dryRun = parser.isSet(dryRunName);
    if (parser.isSet(watchName)) {
        // A watch runs until stopped: nothing to plan, and no one report or picture set at an end.
        for (const QString& other : {dryRunName, reportName, plotName}) {
            if (parser.isSet(other)) {
                return CliUsageError{
                    CliUsageError::Kind::conflictingOptions, longForm(watchName), {}, {}, longForm(other), {}};
            }
        }
        options.watch = true;
        // A restart must render only what is new.
        settings.skipUpToDate = true;
    }
    options.quiet = parser.isSet(quietName);
    // Nothing is shown in a file manager from a terminal.
    settings.revealOutputWhenComplete = false;
    return options;
}

} // namespace

Result<CliOptions, CliUsageError> CliOptions::parse(const QStringList& given)
{
    // Carries the number of "--limit=DB" past the parser to readOptions.
    std::optional<QString> limitValue;
    QStringList arguments = takeLimitValue(given, limitValue);
    // The same kind of rewriting for --album, with the same stop at "--".
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--")) {
            break;
        }
        if (arguments.at(i).startsWith(longForm(albumName) + u'=')) {
            // Skips the two dashes and the equals sign as well as the name: for "--album=batch"
            // that is 5 + 3 = 8 characters, leaving "batch".
            const QString value = arguments.at(i).mid(albumName.size() + 3);
            if (value == QLatin1String("batch")) {
                arguments[i] = longForm(albumBatchName);
            } else if (value == QLatin1String("folder")) {
                // "--album=folder" means the same as the plain flag.
                arguments[i] = longForm(albumName);
            } else {
                // Refused here, where the value is known; the parser could only say that --album
                // takes none.
                return invalid(albumName, value, QStringLiteral("folder, batch"));
            }
        }
    }
    QCommandLineParser parser;
    addOptions(parser);
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            // Only the first unknown option is reported.
            const QString& name = unknown.first();
            // The parser gives names without dashes, so they are put back by length: "x" becomes
            // "-x" and "foo" becomes "--foo".
            const QString dashes = name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--");
            return CliUsageError{CliUsageError::Kind::unknownOption, dashes + name, {}, {}, {}, {}};
        }
        // The only other parse failure: an option that takes a value came last.
        const QString last = arguments.size() > 1 ? arguments.last() : QString();
        if (last.startsWith(u'-')) {
            return CliUsageError{CliUsageError::Kind::missingValue, last, {}, {}, {}, {}};
        }
        // When the last argument does not look like an option, the parser's own words are passed
        // on.
        return CliUsageError{CliUsageError::Kind::parserError, {}, {}, {}, {}, parser.errorText()};
    }
    return readOptions(parser, limitValue);
}

// Finds the language ahead of the full reading. The result of the parse is ignored, so --language
// is found even when another option is wrong. A language that is not known gives nothing, just as
// when the option is absent; readOptions is what reports it.
std::optional<AppLanguage> CliOptions::languageIn(const QStringList& arguments)
{
    QCommandLineParser parser;
    addOptions(parser);
    std::optional<QString> limitValue;
    parser.parse(takeLimitValue(arguments, limitValue));
    if (!parser.isSet(languageName)) {
        return std::nullopt;
    }
    return AppLanguages::fromRawValue(parser.value(languageName));
}

// One job per processor thread, held between 1 and autoJobsCap. If the cap were 4, a machine with
// 16 threads would get 4 and one with 2 would get 2.
int CliOptions::autoJobs()
{
    return std::clamp(QThread::idealThreadCount(), 1, autoJobsCap);
}

// The ids one per line and nothing else. The words are those that --preset and --format accept.
QStringList CliOptions::listed(Listing listing)
{
    QStringList lines;
    switch (listing) {
    case Listing::presets:
        for (const LoudnessPreset& preset : LoudnessPreset::builtIn()) {
            lines.append(preset.id);
        }
        break;
    case Listing::formats:
        lines.append(u"keep"_s);
        for (OutputFormatMode mode : OutputFormatModes::allCases()) {
            // Already listed as "keep", the only spelling formatMode takes for it.
            if (mode != OutputFormatMode::keepOriginal) {
                lines.append(OutputFormatModes::rawValue(mode));
            }
        }
        break;
    }
    return lines;
}

// Starts from Qt's help for the shared option table and corrects two places in it by searching the
// text. Where a search does not find what it expects, that part is left as Qt wrote it.
QString CliOptions::helpText()
{
    QCommandLineParser parser;
    addOptions(parser);
    // Qt names the program by the path it was started with.
    QString text = parser.helpText();
    const qsizetype firstLineEnd = text.indexOf(u'\n');
    const qsizetype programEnd = text.indexOf(QLatin1String(" ["));
    const qsizetype programStart = text.indexOf(u' ');
    // In "Usage: /usr/bin/tool [options]" the path lies between the first space and the first "
    // [". The replacement is made only if both are found in that order on the first line.
    if (programStart >= 0 && programEnd > programStart && programEnd < firstLineEnd) {
        text.replace(programStart + 1, programEnd - programStart - 1, CliTexts::programName());
    }
    // The parser knows no optional value: --limit's column shows the form its description starts with,
    // so readers (and the manual page) see one option, not two.
    const QString limitForm = longForm(limitName) + u"[=DB]"_s;
    // The description of --limit is expected to start with "--limit[=DB]: ". Its position marks
    // where the column of descriptions begins, and the search backwards from there finds the start
    // of the option's own line.
    const qsizetype limitDescription = text.indexOf(limitForm + u": "_s);
    const qsizetype limitLine = text.lastIndexOf(u"\n  "_s + longForm(limitName) + u' ', limitDescription);
    if (limitDescription > 0 && limitLine >= 0) {
        // The 3 is the line break and the two spaces of indent, so column is the width of the
        // names column.
        const qsizetype column = limitDescription - limitLine - 3;
        // If the longer form does not fit the column with a space to spare, the line is left
        // alone.
        if (column > limitForm.size()) {
            // Replaces the name, its padding and the form that opens the description with the form
            // padded to the column. With a column of 37 and a form of 12 characters, 37 + 12 + 2 =
            // 51 characters become 37, and the rest of the description keeps its place.
            text.replace(limitLine + 3, column + limitForm.size() + 2, limitForm.leftJustified(column));
        }
    }
    return text + u'\n' + CliTexts::helpEpilogue();
}

// Tells from the raw arguments whether the run will draw pictures, without a parser or any check
// of values. It looks at the spelled-out options only and stops at "--", as the parser does.
bool CliOptions::plotsIn(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--") {
            return false;
        }
        // The equals sign is part of the match, so a longer option name that merely begins with
        // --plot does not count.
        if (argument == "--plot" || argument.startsWith("--plot=")) {
            return true;
        }
        // The HTML report draws a picture per file.
        const bool htmlReport = argument.startsWith("--report=") ? argument.toLower().endsWith(".html")
                                : argument == "--report" && i + 1 < argc
                                    ? QByteArray(argv[i + 1]).toLower().endsWith(".html")
                                    : false;
        // Both ways of giving the value are covered, "--report=out.HTML" and "--report out.html",
        // with the ending compared in lower case. A --report in last place has no value to look
        // at.
        if (htmlReport) {
            return true;
        }
    }
    return false;
}

QString CliOptions::specList()
{
    QStringList lines;
    // The ids alone first, one a line, for shell completions; a blank line, then the details.
    for (const DeliverySpec& target : DeliverySpec::builtIn()) {
        lines.append(target.id);
    }
    lines.append(QString());
    for (const DeliverySpec& target : DeliverySpec::builtIn()) {
        lines.append(target.id + QStringLiteral("  ") + target.name + QStringLiteral(": ") +
                     DeliveryCheck::ruleTexts(target).join(QStringLiteral(", ")));
        lines.append(QStringLiteral("    ") + target.source);
    }
    return lines.join(u'\n');
}
