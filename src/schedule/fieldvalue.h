#pragma once

#include <QString>

namespace tarvelo::schedule {

// The number a period box's text stands for, worked out from the text as typed: full-width
// forms of ASCII characters count as their ASCII selves (and the ideographic space as a
// space), leading white space is skipped, and the longest prefix that reads as a decimal
// number (optional sign, digits with an optional fraction, an optional exponent) gives the
// value; the rest of the text is ignored. A text without such a prefix, the empty text
// included, is 0. The reading never depends on the user's locale.
double fieldValue(const QString &text);

// Whether a field matches a clock component: the value lies within 1e-7 of it, which for
// whole components means the value is that number.
bool fieldMatches(const QString &text, int component);

} // namespace tarvelo::schedule
