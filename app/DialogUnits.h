#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

// Converts dialog units to pixels for a dialog font: a horizontal unit is a quarter of the
// font's average letter width, a vertical unit an eighth of its height. Dialog layouts are given
// in these units so they keep their proportions with any font.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);

    int X(int units) const;
    int Y(int units) const;
    QRect Rect(int x, int y, int width, int height) const;
    QSize Size(int width, int height) const;

private:
    int baseX;
    int baseY;
};
