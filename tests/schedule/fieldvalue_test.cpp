// The number a period box's text stands for: a table of texts, read under the C locale and
// again under one whose decimal separator is a comma.
#include "schedule/fieldvalue.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>

namespace tarvelo::schedule {
namespace {

struct ValueCase
{
    QString text;
    double value;
};

const ValueCase kValues[] = {
    { QString(), 0 },
    { QStringLiteral("8"), 8 },
    { QStringLiteral("08"), 8 },
    { QStringLiteral(" 8"), 8 },
    { QStringLiteral("8a"), 8 },
    { QStringLiteral("８"), 8 },   // full-width digit
    { QStringLiteral("８ａ"), 8 }, // full-width digit and letter
    { QStringLiteral("abc"), 0 },
    { QStringLiteral("a8"), 0 },
    { QStringLiteral("-"), 0 },
    { QStringLiteral("+"), 0 },
    { QStringLiteral("-5"), -5 },
    { QStringLiteral("－５"), -5 }, // full-width minus and digit
    { QStringLiteral("+8"), 8 },
    { QStringLiteral("-0"), 0 },
    { QStringLiteral("1e1"), 10 },
    { QStringLiteral("1E+1"), 10 },
    { QStringLiteral("8e"), 8 }, // an exponent needs digits
    { QStringLiteral("8e-"), 8 },
    { QStringLiteral("0x8"), 0 }, // decimal only: hexadecimal stops at the x
    { QStringLiteral("8.0000001"), 8.0000001 },
    { QStringLiteral("8.5"), 8.5 },
    { QStringLiteral("８．５"), 8.5 }, // full-width point
    { QStringLiteral("8,5"), 8 },      // a comma never is a decimal separator
    { QStringLiteral(".5"), 0.5 },
    { QStringLiteral("8."), 8 },
    { QStringLiteral("."), 0 },
    { QStringLiteral(" 8a"), 8 },
    { QStringLiteral("\t\u30008"), 8 }, // tab and ideographic space
    { QStringLiteral("\u00A08"), 0 },   // a no-break space is not white space here
    { QStringLiteral("٨"), 0 },         // an Arabic-Indic eight is no ASCII digit
    { QStringLiteral("inf"), 0 },
    { QStringLiteral("nan"), 0 },
    { QStringLiteral("1e400"), HUGE_VAL },
    { QStringLiteral("-1e400"), -HUGE_VAL },
    { QStringLiteral("1e-400"), 0 },
};

void expectTable(const char *locale)
{
    for (const ValueCase &c : kValues) {
        const double v = fieldValue(c.text);
        if (std::isinf(c.value))
            EXPECT_EQ(v, c.value) << '"' << c.text.toStdString() << "\" under " << locale;
        else
            EXPECT_DOUBLE_EQ(v, c.value) << '"' << c.text.toStdString() << "\" under " << locale;
    }
}

TEST(FieldValue, ReadsTheLongestDecimalPrefix)
{
    expectTable("C");
}

// A locale whose decimal separator is a comma, built into a folder of its own (no root
// needed), since few machines have one installed.
TEST(FieldValue, DoesNotFollowTheUsersLocale)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("de_DE.UTF-8"));
    QProcess localedef;
    localedef.start(QStringLiteral("localedef"),
                    { QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                      QStringLiteral("UTF-8"), path });
    ASSERT_TRUE(localedef.waitForFinished(60000));
    ASSERT_EQ(localedef.exitCode(), 0) << localedef.readAllStandardError().toStdString();

    const QByteArray previous = std::setlocale(LC_ALL, nullptr);
    ::setenv("LOCPATH", QFile::encodeName(dir.path()).constData(), 1);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    // The locale is really in force: the C library reads "8.5" as 8 now.
    EXPECT_EQ(std::strtod("8.5", nullptr), 8.0);

    expectTable("de_DE");

    std::setlocale(LC_ALL, previous.constData());
    ::unsetenv("LOCPATH");
}

struct MatchCase
{
    QString text;
    int component;
    bool matches;
};

TEST(FieldMatches, WithinOneTenMillionth)
{
    const MatchCase cases[] = {
        { QStringLiteral("8"), 8, true },          { QStringLiteral("08"), 8, true },
        { QStringLiteral("8.0000001"), 8, true },  // 1e-7 away (a shade below in doubles)
        { QStringLiteral("7.9999999"), 8, false }, // a shade above 1e-7 away in doubles
        { QStringLiteral("8.000001"), 8, false },  { QString(), 0, true },
        { QStringLiteral("-0"), 0, true },         { QStringLiteral("-"), 0, true },
        { QStringLiteral("abc"), 0, true },        { QStringLiteral("-5"), 5, false },
        { QStringLiteral("24"), 0, false },        { QStringLiteral("1e1"), 10, true },
    };
    for (const MatchCase &c : cases)
        EXPECT_EQ(fieldMatches(c.text, c.component), c.matches)
            << '"' << c.text.toStdString() << "\" against " << c.component;
}

} // namespace
} // namespace tarvelo::schedule
