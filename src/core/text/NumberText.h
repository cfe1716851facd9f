#pragma once

#include <QString>

// The one way a loudness figure is written, on the console and in the report alike.
namespace NumberText {
// printf's "%.1f" ("%+.1f" with `withSign`) in the C locale: a point whatever the user's locale,
// the value's exact binary fraction rounded, so 13.25 is "13.2" and -0.04 is "-0.0" everywhere.
// Non-finite values are "inf", "-inf" and "nan".
QString oneDecimal(double value, bool withSign);
} // namespace NumberText
