/*
 * Walks the items at the front of a record and returns views of the protocol name and payload,
 * which point into the record and live only as long as its bytes.
 */
#include "capture/ExportedPdu.h"

namespace capture {

std::optional<ExportedPdu> ParseExportedPdu(std::span<const std::uint8_t> record) {
    ExportedPdu pdu;
    std::size_t pos = 0;
    for (;;) {
        if (pos + 4 > record.size()) {
            return std::nullopt;
        }
        const std::uint16_t tag = static_cast<std::uint16_t>(record[pos] << 8 | record[pos + 1]);
        const std::size_t length = static_cast<std::size_t>(record[pos + 2] << 8 | record[pos + 3]);
        pos += 4;
        if (pos + length > record.size()) {
            return std::nullopt;
        }
        if (tag == ExportedPduTagProtocolName) {
            std::string_view name(reinterpret_cast<const char*>(record.data() + pos), length);
            // Writers may pad the name with NULs to a multiple of four.
            while (!name.empty() && name.back() == '\0') {
                name.remove_suffix(1);
            }
            pdu.protocol = name;
        }
        // Advancing before the end-tag test starts the payload after the end item's own value: an
        // 8-byte name and an empty end item put it at 4 + 8 + 4 = 16.
        pos += length;
        if (tag == ExportedPduTagEnd) {
            pdu.payload = record.subspan(pos);
            return pdu;
        }
    }
}

} // namespace capture
