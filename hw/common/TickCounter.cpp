/*
 * Returns the clock to zero; the tick rate set at construction stays.
 */
#include "hw/common/TickCounter.h"

void TickCounter::Reset() {
    value_ = 0;
    origin_ = 0;
    originSet_ = false;
}
