#pragma once

#include <QString>

namespace PrintfNumber {
// printf's "%.<digits>f" in the C locale whatever the user's locale: a point,
// a leading "-" for negatives, exact ties rounded to even, "inf"/"-inf"/"nan".
QString fixed(double value, int digits);
} // namespace PrintfNumber
