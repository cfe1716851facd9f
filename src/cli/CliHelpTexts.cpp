#include "cli/CliTexts.h"
#include "model/LoudnessPreset.h"
#include "model/OutputFormatMode.h"
#include "text/TextForms.h"

#include <QStringList>

using TextForms::pick;

namespace {

// The -f words after "keep", in the window's dropdown order.
QString formatsList()
{
    QStringList words;
    for (OutputFormatMode mode : OutputFormatModes::allCases()) {
        if (mode != OutputFormatMode::keepOriginal) {
            words.append(OutputFormatModes::rawValue(mode));
        }
    }
    return words.join(QStringLiteral(", "));
}

} // namespace

// The --help page: the tool's description, its arguments and options, and the values they allow.
namespace CliTexts {

QString appDescription()
{
    return pick(QStringLiteral("Sonavel: batch loudness normalization and audio conversion."),
                QStringLiteral("Sonavel: пакетная нормализация громкости и конвертация аудио."));
}

QString inputsArgument()
{
    return pick(QStringLiteral("Audio files (") + inputFormats() +
                    QStringLiteral("; of a video file its first audio stream) or folders, searched with their "
                                   "sub-folders, which the output mirrors."),
                QStringLiteral("Аудиофайлы (") + inputFormats() +
                    QStringLiteral("; у видеофайла — его первая звуковая дорожка) или папки вместе с вложенными; "
                                   "вложенные папки повторяются в выводе."));
}

QString outputOption()
{
    return pick(QStringLiteral("Output folder, created if missing (required)."),
                QStringLiteral("Папка вывода, создаётся при необходимости (обязательно)."));
}

QString presetOption()
{
    QStringList entries;
    for (const LoudnessPreset& preset : LoudnessPreset::builtIn()) {
        if (preset.targetLUFS) {
            entries.append(preset.id + QStringLiteral(" (") + QString::asprintf("%.0f", *preset.targetLUFS) +
                           QStringLiteral(" LUFS)"));
        } else {
            entries.append(preset.id +
                           pick(QStringLiteral(" (the --target value)"), QStringLiteral(" (значение --target)")));
        }
    }
    return pick(QStringLiteral("Loudness preset, default theatre_ambience: "),
                QStringLiteral("Пресет громкости, по умолчанию theatre_ambience: ")) +
           entries.join(QStringLiteral(", ")) + u'.';
}

QString targetOption()
{
    return pick(QStringLiteral("Custom target loudness, -70 \u2026 -5 LUFS; selects the custom preset."),
                QStringLiteral("Своя целевая громкость, -70 \u2026 -5 LUFS; выбирает пресет custom."));
}

QString ceilingOption()
{
    return pick(QStringLiteral("True-peak ceiling, -9 \u2026 0 dBTP (default -1.0)."),
                QStringLiteral("Потолок true peak, -9 \u2026 0 dBTP (по умолчанию -1.0)."));
}

QString limitOption()
{
    return pick(QStringLiteral("--limit[=DB]: limit true peaks so peaky material reaches the target; the limiter takes "
                               "off at most DB: 3, 6 or 9 (default 6)."),
                QStringLiteral("--limit[=DB]: ограничивать пики, чтобы материал с острыми пиками достиг цели; "
                               "лимитер снимает не более DB: 3, 6 или 9 (по умолчанию 6)."));
}

QString convertOnlyOption()
{
    return pick(QStringLiteral("Convert only, without loudness normalization."),
                QStringLiteral("Только конвертация, без нормализации громкости."));
}

QString formatOption()
{
    return pick(QStringLiteral("Output format: keep (the source's, default), ") + formatsList() +
                    QStringLiteral(". Opus is always 48 kHz."),
                QStringLiteral("Формат вывода: keep (как у исходного файла, по умолчанию), ") + formatsList() +
                    QStringLiteral(". Opus всегда 48 kHz."));
}

QString bitDepthOption()
{
    return pick(QStringLiteral("Bit depth of PCM and FLAC output: 16, 24 (default) or keep (a 16-bit source stays "
                               "16-bit, a wider or float one becomes 24-bit)."),
                QStringLiteral("Разрядность вывода PCM и FLAC: 16, 24 (по умолчанию) или keep (16-битный исходник "
                               "остаётся 16-битным, более широкий или float становится 24-битным)."));
}

QString sampleRateOption()
{
    return pick(QStringLiteral("Sample rate: keep (the source's, default), 44100 or 48000."),
                QStringLiteral("Частота дискретизации: keep (как у исходного файла, по умолчанию), 44100 или 48000."));
}

QString prefixOption()
{
    return pick(QStringLiteral("Put TEXT before every output file name (no \u201C/\u201D)."),
                QStringLiteral("Добавить TEXT в начало имени каждого файла (без \u00AB/\u00BB)."));
}

QString reportOption()
{
    return pick(QStringLiteral("Write the report of the rendered files to FILE: CSV, or a QC report with pictures "
                               "when FILE ends in .html."),
                QStringLiteral("Записать отчёт об обработанных файлах в FILE: CSV или, если FILE оканчивается на "
                               ".html, отчёт контроля с картинками."));
}

QString checkOption()
{
    return pick(QStringLiteral("Check the inputs against a delivery target (a built-in id or a .json file) and "
                               "write nothing but the report: PASS or FAIL per file, exit status 1 when any fails."),
                QStringLiteral("Проверить файлы на соответствие стандарту сдачи (встроенный id или файл .json), "
                               "ничего не записывая, кроме отчёта: PASS или FAIL для каждого файла, код выхода 1, "
                               "если какой-то не прошёл."));
}

QString specOption()
{
    return pick(
        QStringLiteral("Normalise to a delivery target (id or .json file): its loudness and ceiling, then check "
                       "every output against it."),
        QStringLiteral("Нормализовать по стандарту сдачи (id или файл .json): его цель и потолок, затем "
                       "проверить каждый результат."));
}

QString listSpecsOption()
{
    return pick(QStringLiteral("List the built-in delivery targets: one id per line, then each with its rules and "
                               "source document."),
                QStringLiteral("Показать встроенные стандарты сдачи: по одному id в строке, затем каждый с "
                               "правилами и документом."));
}

QString dryRunOption()
{
    return pick(QStringLiteral("Measure only and print the plan: loudness, gain, final loudness and true peak, "
                               "peak limiting, destination. Writes nothing but the --report file."),
                QStringLiteral("Только измерить и показать план: громкость, усиление, итоговая громкость и true peak, "
                               "ограничение, назначение. Ничего не записывает, кроме файла --report."));
}

QString jobsOption()
{
    return pick(
        QStringLiteral("Files processed at once, 1 \u2026 256 or auto: one per core, at most 16 (the default)."),
        QStringLiteral("Сколько файлов обрабатывать одновременно, 1 \u2026 256 или auto: по одному на ядро, "
                       "не больше 16 (по умолчанию)."));
}

QString languageOption()
{
    return pick(QStringLiteral("Language of the output: system (default), en, ru. Not stored."),
                QStringLiteral("Язык вывода: system (по умолчанию), en, ru. Не сохраняется."));
}

QString quietOption()
{
    return pick(QStringLiteral("Print only errors and the summary."), QStringLiteral("Выводить только ошибки и итог."));
}

QString helpOption()
{
    return pick(QStringLiteral("Show this help."), QStringLiteral("Показать эту справку."));
}

QString versionOption()
{
    return pick(QStringLiteral("Show the version."), QStringLiteral("Показать версию."));
}

QString watchOption()
{
    return pick(QStringLiteral("Keep running: process every audio file that appears or changes in the input folders "
                               "once it has settled. Implies --skip-existing; ends with Ctrl-C or SIGTERM."),
                QStringLiteral("Работать постоянно: обрабатывать каждый аудиофайл, который появляется или меняется "
                               "в папках ввода, когда запись в него закончена. Включает --skip-existing; "
                               "завершается по Ctrl-C или SIGTERM."));
}

QString listPresetsOption()
{
    return pick(QStringLiteral("Print the preset ids, one a line."),
                QStringLiteral("Вывести идентификаторы пресетов, по одному в строке."));
}

QString listFormatsOption()
{
    return pick(QStringLiteral("Print the output format names for -f, one a line."),
                QStringLiteral("Вывести названия форматов вывода для -f, по одному в строке."));
}

QString albumOption()
{
    return pick(QStringLiteral("Keep loudness between tracks: one gain per album. Each folder is an album, "
                               "files given on their own form one together; --album=batch makes the whole "
                               "batch one album."),
                QStringLiteral("Сохранять громкость между треками: одно усиление на альбом. Каждая папка — "
                               "альбом, отдельно заданные файлы — один общий; --album=batch делает весь пакет "
                               "одним альбомом."));
}

QString dualMonoOption()
{
    return pick(QStringLiteral("Measure mono files as played on two speakers (+3 dB)."),
                QStringLiteral("Измерять моно как воспроизводимое на двух колонках (+3 дБ)."));
}

QString acceptDamagedOption()
{
    return pick(QStringLiteral("Render a file with undecodable stretches without them, as a warning, instead of "
                               "failing it."),
                QStringLiteral("Обрабатывать файл с недекодируемыми участками без них, с предупреждением, а не "
                               "завершать ошибкой."));
}

QString dropUnsupportedStreamsOption()
{
    return pick(QStringLiteral("Leave out, and name, a stream of a video file that its container cannot keep (a "
                               "subtitle MP4 cannot hold), instead of failing the file."),
                QStringLiteral("Исключать, называя его, поток видеофайла, который его контейнер не может сохранить "
                               "(субтитры, которые MP4 не хранит), а не завершать файл ошибкой."));
}

QString audioTracksOption()
{
    return pick(QStringLiteral("With an audio format (-f), write the first audio track of a video file, or every "
                               "track as its own file: name.m4a, name.track2.m4a\u2026 (first|all; default first)."),
                QStringLiteral("С аудиоформатом (-f) записывать первую аудиодорожку видеофайла или каждую дорожку "
                               "отдельным файлом: name.m4a, name.track2.m4a\u2026 (first|all; по умолчанию first)."));
}

QString skipExistingOption()
{
    return pick(QStringLiteral("Skip files whose output the output folder's manifest records as made from the "
                               "same source with the same settings."),
                QStringLiteral("Пропускать файлы, чей результат по записи в папке вывода уже сделан из того же "
                               "источника с теми же настройками."));
}

QString tagOption()
{
    return pick(QStringLiteral("Write ReplayGain 2.0 tags (R128 gains in Opus) into the files themselves instead of "
                               "rendering copies; the audio stays untouched. Reference -18 LUFS, or --target."),
                QStringLiteral("Записывать теги ReplayGain 2.0 (в Opus \u2014 усиление R128) в сами файлы вместо "
                               "создания копий; звук не меняется. Опорный уровень -18 LUFS или --target."));
}

QString preserveMtimeOption()
{
    return pick(QStringLiteral("With --tag, keep each file's modification time."),
                QStringLiteral("С --tag сохранять время изменения каждого файла."));
}

QString jsonOption()
{
    return pick(QStringLiteral("Write one JSON object per file and a summary object to standard output; "
                               "the other lines go to standard error."),
                QStringLiteral("Выводить по объекту JSON на файл и итоговый объект в стандартный вывод; "
                               "остальные строки — в стандартный поток ошибок."));
}

QString helpEpilogue()
{
    return pick(QStringLiteral("Progress goes to standard error, the results and the summary to standard output.\n"
                               "Exit status: 0 every file processed (peak-limited ones included), 1 a file failed,\n"
                               "2 a usage error, 130 interrupted (Ctrl-C cancels the running files first).\n\n"
                               "Example:\n"
                               "  sonavel-cli -o Normalized -p podcast --report Normalized/report.csv Recordings/\n"),
                QStringLiteral("Ход работы выводится в stderr, результаты и итог \u2014 в stdout.\n"
                               "Код выхода: 0 все файлы обработаны (в том числе с ограничением), 1 есть ошибки,\n"
                               "2 ошибка в параметрах, 130 прервано (Ctrl-C сначала отменяет текущие файлы).\n\n"
                               "Пример:\n"
                               "  sonavel-cli -o Normalized -p podcast --report Normalized/report.csv Recordings/\n"));
}

QString prefixAllowed()
{
    return pick(QStringLiteral("a text without \u201C/\u201D"), QStringLiteral("текст без \u00AB/\u00BB"));
}

QString formatsAllowed()
{
    return QStringLiteral("keep, ") + formatsList();
}

QString bitDepthAllowed()
{
    return pick(QStringLiteral("16, 24 or keep"), QStringLiteral("16, 24 или keep"));
}

QString plotOption()
{
    return pick(QStringLiteral("Write a loudness picture (PNG) of every measured file into DIR."),
                QStringLiteral("Записать картинку громкости (PNG) каждого измеренного файла в DIR."));
}

} // namespace CliTexts
