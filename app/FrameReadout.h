#pragma once

#include <QPoint>
#include <QString>

#include <cstdint>
#include <span>

// What a place in the frame composition picture means, as one line of text for the status bar
// and the tooltip: the time span of the pixel column within the frame, and the IN, OUT and NAK
// values of its ten cells as the picture uses them (the highest for the bar, the last for the
// strip colour).
class FrameReadout {
public:
    using Cells = std::span<const std::uint8_t, 7500>;

    // Empty when the view point is not over the strip or one of the three charts.
    // framePeriod is the frame's length in seconds (0.001 or 0.000125).
    static QString At(QPoint viewPoint, double framePeriod, Cells in, Cells out, Cells nak);

    // "372–373 µs of 1000 µs" for a 1 ms frame, "37.2–37.3 µs of 125 µs" for a micro-frame.
    static QString TimeSpan(int column, double framePeriod);
};
