/*
 * Decides which link types count as bus-level USB and words the refusal of others as a fragment
 * that fits after "is", as in "the file is not a USB bus capture (link type 1, Ethernet)".
 */
#include "capture/CaptureFileReader.h"

namespace capture {

bool IsBusLevelUsb(std::uint32_t linkType) {
    return linkType == LinkTypeUsb20 || linkType == LinkTypeUsb20LowSpeed ||
           linkType == LinkTypeUsb20FullSpeed || linkType == LinkTypeUsb20HighSpeed;
}

std::string LinkTypeName(std::uint32_t linkType) {
    struct Name {
        std::uint32_t linkType;
        const char* name;
    };
    static constexpr Name Names[] = {
        {1, "Ethernet"},
        {186, "USB with a setup header (host side)"},
        {LinkTypeUsbLinux, "Linux USB URBs (host side)"},
        {LinkTypeUsbLinuxMmapped, "Linux USB URBs, memory-mapped (host side)"},
        {LinkTypeUsbpcap, "USBPcap URBs (host side)"},
        {LinkTypeExportedPdu, "exported PDUs"},
        {266, "Darwin USB URBs (host side)"},
        {LinkTypeUsb20, "USB 2.0 packets, speed not recorded"},
        {LinkTypeUsb20LowSpeed, "USB 2.0 low-speed packets"},
        {LinkTypeUsb20FullSpeed, "USB 2.0 full-speed packets"},
        {LinkTypeUsb20HighSpeed, "USB 2.0 high-speed packets"},
    };
    // A number outside the table still gives a usable text: 999 becomes "link type 999", without a
    // name.
    for (const Name& n : Names) {
        if (n.linkType == linkType) {
            return "link type " + std::to_string(linkType) + ", " + n.name;
        }
    }
    return "link type " + std::to_string(linkType);
}

std::string NotBusLevelReason(std::uint32_t linkType) {
    // PcapngReader recognises host-side captures by the opening words of this text, so rewording
    // them, or leaving a new host-side type out of this list, changes which interfaces it refuses
    // outright.
    const bool urb = linkType == 186 || linkType == LinkTypeUsbLinux ||
                     linkType == LinkTypeUsbLinuxMmapped || linkType == LinkTypeUsbpcap ||
                     linkType == 266;
    return std::string(urb ? "a host-side URB capture (" : "not a USB bus capture (") +
           LinkTypeName(linkType) +
           "); Lattice needs bus-level USB packets (link type 288/293/294/295)";
}

} // namespace capture
