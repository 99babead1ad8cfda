/*
 * Measures a font once at construction, then scales layout coordinates by the two base sizes found
 * there, X by quarters and Y by eighths.
 */
#include "app/DialogUnits.h"

#include <QFontMetrics>
#include <QString>

namespace {

// Rounds value * numerator / denominator to the nearest integer.
int Scale(int value, int numerator, int denominator) {
    // Widened to 64 bits so that large products do not overflow an int. Adding half the divisor
    // rounds: 7 units at a baseX of 6 are 42 / 4 = 10.5, computed as (84 + 4) / 8 = 11.
    const long long product = static_cast<long long>(value) * numerator;
    return static_cast<int>((2 * product + denominator) / (2 * denominator));
}

} // namespace

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    baseX = Scale(metrics.horizontalAdvance(letters), 1, 52);
    baseY = metrics.height();
}

int DialogUnits::X(int units) const {
    return Scale(units, baseX, 4);
}

int DialogUnits::Y(int units) const {
    return Scale(units, baseY, 8);
}

QRect DialogUnits::Rect(int x, int y, int width, int height) const {
    return QRect(X(x), Y(y), X(width), Y(height));
}

QSize DialogUnits::Size(int width, int height) const {
    return QSize(X(width), Y(height));
}
