/*
 * Adds the delta after a record's header byte to the tick counter; the record must hold at least
 * the header, which is read without a size test.
 */
#include "hw/common/RecordDelta.h"

#include "hw/common/TickCounter.h"

std::size_t TakeRecordDelta(const std::vector<std::uint8_t>& record, std::uint8_t wideDeltaBit,
                            TickCounter& ticks) {
    const std::size_t size = record.size();
    if ((record[0] & wideDeltaBit) != 0) {
        if (size < 3) {
            return 0;
        }
        // Low byte first: 0x34 0x12 adds 0x1234 = 4660 ticks.
        ticks.Add(record[1] | (static_cast<std::uint32_t>(record[2]) << 8));
        return 2;
    }
    if (size < 2) {
        return 0;
    }
    ticks.Add(record[1]);
    return 1;
}
