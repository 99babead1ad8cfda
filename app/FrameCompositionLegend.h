#pragma once

#include <QFont>
#include <QPainter>
#include <QRect>

// The legend beside the frame composition picture: the strip colours of idle, IN, OUT, NAKed
// and IN-with-OUT cells, and what a bar's height means. It lies right of the charts, so the
// picture keeps its place whether it is shown or not.
class FrameCompositionLegend {
public:
    // The legend's place in view pixels.
    static QRect Area();
    // Draws the legend (black text, colour swatches) with the caption font.
    static void Paint(QPainter& painter, const QFont& font);
};
