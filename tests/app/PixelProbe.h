#pragma once

#include <QColor>
#include <QImage>

#include <string>

// Reads pixels of a painted image as (red, green, blue) and describes them for test messages.
inline QColor PixelAt(const QImage& image, int x, int y) {
    return QColor::fromRgb(image.pixel(x, y));
}

// Appended piece by piece: g++ 12 at -O2 and above warns falsely (-Wrestrict) about the inlined
// copies of a chain of string operator+ calls that starts with a literal.
inline std::string Describe(const QColor& colour) {
    std::string text = "(";
    text.append(std::to_string(colour.red())).append(", ");
    text.append(std::to_string(colour.green())).append(", ");
    text.append(std::to_string(colour.blue())).append(")");
    return text;
}
