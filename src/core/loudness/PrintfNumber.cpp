#include "loudness/PrintfNumber.h"

#include <array>
#include <charconv>

namespace PrintfNumber {

QString fixed(double value, int digits)
{
    // Large enough for the widest double in fixed notation with a few decimals.
    std::array<char, 400> buffer{};
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, digits);
    if (error != std::errc()) {
        return {};
    }
    return QString::fromLatin1(buffer.data(), end - buffer.data());
}

} // namespace PrintfNumber
