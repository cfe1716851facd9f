#pragma once

#include <QString>

// How the texts are put together: the language pick and the forms a count takes.
namespace TextForms {
QString pick(const QString& english, const QString& russian);
// Plain decimal, whatever the locale.
QString num(qint64 n);
QString russianPlural(qint64 n, const QString& one, const QString& few, const QString& many);
// "21 файл загружен", "22 файла загружено": the number with the whole phrase agreeing with it.
QString russianCount(qint64 n, const char16_t* one, const char16_t* few, const char16_t* many);
QString englishPlural(qint64 n, const QString& singular, const QString& plural);
} // namespace TextForms
