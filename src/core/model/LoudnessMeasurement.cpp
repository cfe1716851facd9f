#include "model/LoudnessMeasurement.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// A plain decimal number in the C locale, nothing around it; "inf" and "-inf" in any case.
std::optional<double> readNumber(const QJsonObject& object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString()) {
        return std::nullopt;
    }
    const QString text = value.toString().toLower();
    if (text == QLatin1String("inf")) {
        return std::numeric_limits<double>::infinity();
    }
    if (text == QLatin1String("-inf")) {
        return -std::numeric_limits<double>::infinity();
    }
    // from_chars alone would also take "nan" and "infinity".
    for (QChar c : text) {
        if (!(c.isDigit() && c.unicode() < 0x80) && c != QLatin1Char('.') && c != QLatin1Char('-') &&
            c != QLatin1Char('+') && c != QLatin1Char('e')) {
            return std::nullopt;
        }
    }
    const QByteArray bytes = text.toLatin1();
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    if (end - begin > 1 && begin[0] == '+' && begin[1] != '-') {
        ++begin;
    }
    double number = 0;
    const auto [stop, error] = std::from_chars(begin, end, number);
    if (error != std::errc() || stop != end || begin == end) {
        return std::nullopt;
    }
    return number;
}

} // namespace

std::optional<LoudnessMeasurement> LoudnessMeasurement::parse(const QString& ffmpegOutput)
{
    const qsizetype open = ffmpegOutput.lastIndexOf(QLatin1Char('{'));
    if (open < 0) {
        return std::nullopt;
    }
    const qsizetype close = ffmpegOutput.indexOf(QLatin1Char('}'), open);
    if (close < 0) {
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(ffmpegOutput.mid(open, close - open + 1).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    const auto inputI = readNumber(object, QLatin1String("input_i"));
    const auto inputTP = readNumber(object, QLatin1String("input_tp"));
    const auto inputLRA = readNumber(object, QLatin1String("input_lra"));
    const auto inputThresh = readNumber(object, QLatin1String("input_thresh"));
    const auto targetOffset = readNumber(object, QLatin1String("target_offset"));
    if (!inputI || !inputTP || !inputLRA || !inputThresh || !targetOffset) {
        return std::nullopt;
    }
    return LoudnessMeasurement{*inputI, *inputTP, *inputLRA, *inputThresh, *targetOffset};
}
