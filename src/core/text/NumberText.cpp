/*
 * Formats a double as fixed-point text with one decimal, answering NaN and infinities before the
 * conversion.
 */
#include "text/NumberText.h"

#include <charconv>
#include <cmath>

namespace NumberText {

QString oneDecimal(double value, bool withSign)
{
    if (std::isnan(value)) {
        return QStringLiteral("nan");
    }
    if (std::isinf(value)) {
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    }
    // The largest double has 309 integer digits; with sign, point and one decimal that is 312
    // characters, so the conversion always fits.
    char buffer[400];
    const std::to_chars_result end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    QString text = QString::fromLatin1(buffer, end.ptr - buffer);
    if (withSign && !text.startsWith(u'-')) {
        text.prepend(u'+');
    }
    return text;
}

} // namespace NumberText
