#include "text/TextForms.h"

#include "text/LanguageManager.h"

namespace TextForms {

namespace {

// Reduced with the sign kept small, so the most negative number does not overflow.
qint64 lastDigits(qint64 n, qint64 modulus)
{
    const qint64 r = n % modulus;
    return r < 0 ? -r : r;
}

} // namespace

QString pick(const QString& english, const QString& russian)
{
    return LanguageManager::pick(english, russian);
}

QString num(qint64 n)
{
    return QString::number(n);
}

QString russianPlural(qint64 n, const QString& one, const QString& few, const QString& many)
{
    const qint64 lastTwo = lastDigits(n, 100);
    if (lastTwo >= 11 && lastTwo <= 14) {
        return many;
    }
    const qint64 last = lastDigits(n, 10);
    if (last == 1) {
        return one;
    }
    if (last >= 2 && last <= 4) {
        return few;
    }
    return many;
}

QString russianCount(qint64 n, const char16_t* one, const char16_t* few, const char16_t* many)
{
    return num(n) + u' ' + russianPlural(n, QString::fromUtf16(one), QString::fromUtf16(few), QString::fromUtf16(many));
}

QString englishPlural(qint64 n, const QString& singular, const QString& plural)
{
    return n == 1 ? singular : plural;
}

} // namespace TextForms
