/*
 * Finds clusters of the icon's colour in an image by flood fill. Each unseen pixel of that colour
 * starts a search over its eight neighbours, and one shared seen-map keeps any pixel from being
 * counted twice. Clusters that are large enough are returned as bounding boxes, sorted by their
 * horizontal centre.
 */
#include "iconsearch.h"

#include <QColor>

#include <algorithm>
#include <vector>

namespace tarvelo::testing {

bool isIconColour(QRgb pixel)
{
    // The gradient's hues lie between 78 and 87 degrees; the anti-aliased edge blends them
    // with the background, so the bounds leave room either side. Qt's hue is -1 for grey.
    const QColor colour = QColor::fromRgb(pixel).toHsv();
    const int hue = colour.hsvHue();
    return hue >= 60 && hue <= 100 && colour.hsvSaturationF() >= 0.3 && colour.valueF() >= 0.3;
}

QList<QRect> iconsIn(const QImage &image, const QRect &area, int minPixels)
{
    // Converting to RGB32 lets every scan line be read as QRgb values, whatever the source format.
    // The area is clipped to the image, so every index stays inside `seen`.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const QRect box = (area.isEmpty() ? rgb.rect() : area) & rgb.rect();
    const int width = box.width();
    std::vector<char> seen(static_cast<size_t>(width) * box.height(), 0);
    const auto index = [&](int x, int y) {
        // This is the row-major offset within the box. With the box at (10, 20) and 30 pixels
        // wide, pixel (12, 21) maps to 1 * 30 + 2 = 32.
        return static_cast<size_t>(y - box.top()) * width + (x - box.left());
    };
    const auto olive = [&](int x, int y) {
        return isIconColour(reinterpret_cast<const QRgb *>(rgb.constScanLine(y))[x]);
    };

    QList<QRect> icons;
    std::vector<QPoint> stack;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            if (seen[index(x, y)] || !olive(x, y))
                continue;
            // A cluster: the pixels of the colour connected to this one, diagonals included.
            seen[index(x, y)] = 1;
            stack.assign(1, QPoint(x, y));
            QRect bounds(x, y, 1, 1);
            int pixels = 0;
            while (!stack.empty()) {
                const QPoint p = stack.back();
                stack.pop_back();
                ++pixels;
                bounds |= QRect(p, QSize(1, 1));
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const QPoint n(p.x() + dx, p.y() + dy);
                        if (!box.contains(n) || seen[index(n.x(), n.y())] || !olive(n.x(), n.y()))
                            continue;
                        // A pixel is marked when it is pushed rather than when it is popped, so it
                        // is pushed and counted only once, even when several neighbours reach it.
                        seen[index(n.x(), n.y())] = 1;
                        stack.push_back(n);
                    }
                }
            }
            // Smaller clusters are dropped, but their pixels stay marked, so they start no further
            // search.
            if (pixels >= minPixels)
                icons << bounds;
        }
    }
    // The boxes are ordered by the x of their centres, so the last one is the rightmost.
    std::sort(icons.begin(), icons.end(),
              [](const QRect &a, const QRect &b) { return a.center().x() < b.center().x(); });
    return icons;
}

} // namespace tarvelo::testing
