// The search for the program's icon in a screenshot, which the tests on real desktop shells
// use to find where to click: the icon as the program draws it, scaled as panels scale it,
// among what panels draw around it.

#include "iconsearch.h"
#include "ui/appicon.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace tarvelo::testing {
namespace {

struct PanelCase
{
    const char *what;
    QColor background;
    QList<QRect> icons; // where the program's icon is drawn, each scaled to its rectangle
};

// A strip of a panel with the icons drawn into it, beside the colours nearest the disc's
// that panels show: Vim's green and the yellow of Breeze's warnings, the highlight in
// Breeze's blue behind a task entry at x 40 to 90, and a monochrome tray icon.
QImage panelWith(const PanelCase &c)
{
    QImage panel(400, 44, QImage::Format_ARGB32_Premultiplied);
    panel.fill(c.background);
    QPainter p(&panel);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(QRect(4, 6, 16, 32), QColor(0, 130, 0));
    p.fillRect(QRect(20, 6, 16, 32), QColor(253, 188, 75));
    p.fillRect(QRect(40, 0, 50, 44), QColor(61, 174, 233));
    p.fillRect(QRect(360, 12, 20, 20), QColor(35, 38, 39));
    for (const QRect &icon : c.icons)
        p.drawImage(icon, tarvelo::ui::appIconImage(icon.width() > 24 ? 48 : 16));
    return panel;
}

TEST(IconSearch, FindsEachOfTheProgramsIconsInAPanelLeftToRight)
{
    const QColor breeze(239, 240, 241), breezeDark(49, 54, 59);
    const PanelCase cases[] = {
        { "a tray icon of 22 pixels on Breeze", breeze, { QRect(300, 11, 22, 22) } },
        { "a 16-pixel tray icon on Breeze Dark", breezeDark, { QRect(310, 14, 16, 16) } },
        { "a task entry and the tray icon",
          breeze,
          { QRect(49, 6, 32, 32), QRect(300, 11, 22, 22) } },
        { "the same on Breeze Dark, the tray icon at 18 pixels",
          breezeDark,
          { QRect(49, 6, 32, 32), QRect(320, 13, 18, 18) } },
        { "no icon of the program", breeze, {} },
    };
    for (const PanelCase &c : cases) {
        const QList<QRect> found = iconsIn(panelWith(c));
        ASSERT_EQ(found.size(), c.icons.size()) << c.what;
        for (qsizetype i = 0; i < found.size(); ++i) {
            const QPoint offset = found[i].center() - c.icons[i].center();
            EXPECT_LE(offset.manhattanLength(), 2) << c.what << ": icon " << i;
            EXPECT_GE(found[i].width(), c.icons[i].width() - 4) << c.what << ": icon " << i;
        }
    }
}

TEST(IconSearch, LooksOnlyInsideTheAreaGiven)
{
    const PanelCase c { "two icons",
                        QColor(239, 240, 241),
                        { QRect(49, 6, 32, 32), QRect(300, 11, 22, 22) } };
    const QList<QRect> found = iconsIn(panelWith(c), QRect(200, 0, 200, 44));
    ASSERT_EQ(found.size(), 1);
    EXPECT_LE((found[0].center() - QPoint(310, 21)).manhattanLength(), 2);
}

} // namespace
} // namespace tarvelo::testing
