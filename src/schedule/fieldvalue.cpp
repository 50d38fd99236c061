#include "schedule/fieldvalue.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace tarvelo::schedule {

namespace {

constexpr double kTolerance = 0.0000001;

// U+FF01..U+FF5E are the full-width forms of '!'..'~'; U+3000 is the ideographic space.
char16_t toAscii(char16_t c)
{
    if (c >= 0xFF01 && c <= 0xFF5E)
        return static_cast<char16_t>(c - 0xFF01 + u'!');
    if (c == 0x3000)
        return u' ';
    return c;
}

bool isSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

double fieldValue(const QString &text)
{
    std::u16string s;
    s.reserve(static_cast<std::size_t>(text.size()));
    for (const QChar c : text)
        s.push_back(toAscii(c.unicode()));

    std::size_t i = 0;
    while (i < s.size() && isSpace(s[i]))
        ++i;

    // The longest decimal prefix, copied as plain ASCII for from_chars, which knows no
    // locale. from_chars takes no '+', so the sign is kept apart.
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    std::string number;
    std::size_t intDigits = 0, fracDigits = 0;
    for (; i < s.size() && isDigit(s[i]); ++i, ++intDigits)
        number.push_back(static_cast<char>(s[i]));
    if (i < s.size() && s[i] == u'.') {
        std::size_t j = i + 1;
        std::string fraction;
        for (; j < s.size() && isDigit(s[j]); ++j, ++fracDigits)
            fraction.push_back(static_cast<char>(s[j]));
        // A point counts only with digits on at least one side of it.
        if (intDigits + fracDigits > 0) {
            number += '.';
            number += fraction;
            i = j;
        }
    }
    if (intDigits + fracDigits == 0)
        return 0.0;
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < s.size() && (s[j] == u'+' || s[j] == u'-'))
            exponent.push_back(static_cast<char>(s[j++]));
        const std::size_t firstDigit = j;
        for (; j < s.size() && isDigit(s[j]); ++j)
            exponent.push_back(static_cast<char>(s[j]));
        if (j > firstDigit)
            number += exponent;
    }

    double value = 0.0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    (void)end;
    if (ec == std::errc::result_out_of_range) {
        // Too large for a double, or too close to 0: what strtod would give.
        const auto e = number.find('e');
        const bool tiny = e != std::string::npos && number.at(e + 1) == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return negative ? -value : value;
}

bool fieldMatches(const QString &text, int component)
{
    return std::fabs(fieldValue(text) - component) <= kTolerance;
}

} // namespace tarvelo::schedule
