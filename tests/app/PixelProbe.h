#pragma once

#include <QColor>
#include <QImage>

#include <string>

// Reads pixels of a painted image as (red, green, blue) and describes them for test messages.
inline QColor PixelAt(const QImage& image, int x, int y) {
    return QColor::fromRgb(image.pixel(x, y));
}

inline std::string Describe(const QColor& colour) {
    return "(" + std::to_string(colour.red()) + ", " + std::to_string(colour.green()) + ", " +
           std::to_string(colour.blue()) + ")";
}
