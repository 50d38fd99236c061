// Writes the program's icon as PNG files for the hicolor icon theme:
//   tarvelo-render-icons <output-dir> <size>...
// makes <output-dir>/<size>x<size>/apps/tarvelo.png for each size. The icon is drawn in code
// (ui/appicon), so the installed files are made from the same drawing the window and the
// tray show.

#include "ui/appicon.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Drawing into an image needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() < 3) {
        std::fputs("usage: tarvelo-render-icons <output-dir> <size>...\n", stderr);
        return 2;
    }
    const QDir out(args.at(1));
    for (qsizetype i = 2; i < args.size(); ++i) {
        bool ok = false;
        const int size = args.at(i).toInt(&ok);
        if (!ok || size <= 0 || size > 1024) {
            std::fprintf(stderr, "tarvelo-render-icons: bad size %s\n", qPrintable(args.at(i)));
            return 2;
        }
        const QString dir = QStringLiteral("%1x%1/apps").arg(size);
        const QString file = out.filePath(dir + QStringLiteral("/tarvelo.png"));
        if (!out.mkpath(dir) || !tarvelo::ui::appIconImage(size).save(file, "PNG")) {
            std::fprintf(stderr, "tarvelo-render-icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
