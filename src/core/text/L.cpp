#include "text/L.h"

#include "text/LanguageManager.h"
#include "text/TextForms.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

using namespace TextForms;

// Texts shared by every area: counts, numbers, times and the window's own.
namespace L {

QString appSubtitle()
{
    return pick(QStringLiteral("Batch loudness normalization and audio conversion"),
                QStringLiteral("Пакетная нормализация громкости и конвертация аудио"));
}

QString files(qint64 n)
{
    return pick(num(n) + u' ' + englishPlural(n, QStringLiteral("file"), QStringLiteral("files")),
                num(n) + u' ' +
                    russianPlural(n, QStringLiteral("файл"), QStringLiteral("файла"), QStringLiteral("файлов")));
}

QString folders(qint64 n)
{
    return pick(num(n) + u' ' + englishPlural(n, QStringLiteral("folder"), QStringLiteral("folders")),
                num(n) + u' ' +
                    russianPlural(n, QStringLiteral("папка"), QStringLiteral("папки"), QStringLiteral("папок")));
}

QString supportMenuItem()
{
    return pick(QStringLiteral("Support the project"), QStringLiteral("Поддержать проект"));
}

QString supportTitle()
{
    return pick(QStringLiteral("Thank you for using Sonavel"), QStringLiteral("Спасибо, что пользуетесь Sonavel"));
}

QString supportBody()
{
    return pick(QStringLiteral("Sonavel is a free tool by Velmora Tools. If it helps your work, you can support its "
                               "development with a tip or by subscribing to the channel. It's entirely optional "
                               "\u2014 and it helps new tools get made."),
                QStringLiteral("Sonavel \u2014 бесплатный инструмент от Velmora Tools. Если он помогает вам в "
                               "работе, вы можете поддержать разработку чаевыми или подпиской на канал. Это "
                               "полностью добровольно и помогает выпускать новые инструменты."));
}

QString supportChannelButton()
{
    return pick(QStringLiteral("Subscribe to channel"), QStringLiteral("Подписаться на канал"));
}

QString windowHelp()
{
    return pick(u"Usage: sonavel [options]\n"
                u"Sonavel: batch loudness normalization and audio conversion.\n\n"
                u"Options:\n"
                u"  -h, --help     Show this help.\n"
                u"  -v, --version  Show the version.\n\n"
                u"The window opens with the settings of the last session. To process files from a terminal or a\n"
                u"script, use sonavel-cli.\n"_s,
                u"Использование: sonavel [параметры]\n"
                u"Sonavel: пакетная нормализация громкости и конвертация аудио.\n\n"
                u"Параметры:\n"
                u"  -h, --help     Показать эту справку.\n"
                u"  -v, --version  Показать версию.\n\n"
                u"Окно открывается с настройками прошлого сеанса. Для обработки файлов из терминала или\n"
                u"скрипта есть sonavel-cli.\n"_s);
}

QString decimal(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    if (LanguageManager::currentIsRussian()) {
        text.replace(u'.', u',');
    }
    return text;
}

QString channels(int count)
{
    if (count == 1) {
        return pick(QStringLiteral("mono"), QStringLiteral("моно"));
    }
    if (count == 2) {
        return pick(QStringLiteral("stereo"), QStringLiteral("стерео"));
    }
    return num(count) + pick(QStringLiteral(" ch"), QStringLiteral(" кан."));
}

QString decibels(double value, bool withSign)
{
    QString text = decimal(value, 1);
    if (withSign && !text.startsWith(u'-')) {
        text.prepend(u'+');
    }
    return text + pick(QStringLiteral(" dB"), QStringLiteral(" дБ"));
}

QString playTime(double seconds, int decimals)
{
    // The fraction rounds first, so 59.96 s reads 1:00.0 and not 0:60.0.
    qint64 scale = 1;
    for (int digit = 0; digit < decimals; ++digit) {
        scale *= 10;
    }
    const qint64 units = std::llround(std::max(0.0, seconds) * double(scale));
    const qint64 whole = units / scale;
    const qint64 hours = whole / 3600;
    const qint64 minutes = whole / 60 % 60;
    QString text = hours > 0
                       ? QString::number(hours) + u':' + QStringLiteral("%1").arg(minutes, 2, 10, QLatin1Char('0'))
                       : QString::number(minutes);
    text += u':' + QStringLiteral("%1").arg(whole % 60, 2, 10, QLatin1Char('0'));
    if (decimals > 0) {
        text += u'.' + QStringLiteral("%1").arg(units % scale, decimals, 10, QLatin1Char('0'));
    }
    return text;
}

} // namespace L
