#pragma once

// Finds the program's icon in a screenshot: an olive-green disc (a radial gradient from
// rgb(176,204,112) to rgb(74,104,36) under white notes), unlike the grey, blue and
// monochrome drawing of the desktops' panels around it.

#include <QImage>
#include <QList>
#include <QRect>

namespace tarvelo::testing {

// Whether a pixel has the disc's colour: a yellowish green of some saturation and
// brightness, as the gradient has at each size it is drawn.
bool isIconColour(QRgb pixel);

// The bounding boxes of the program's icons drawn in `image` within `area` (all of it when
// empty): each a connected cluster of the disc's colour of at least `minPixels` pixels,
// left to right.
QList<QRect> iconsIn(const QImage &image, const QRect &area = {}, int minPixels = 40);

} // namespace tarvelo::testing
