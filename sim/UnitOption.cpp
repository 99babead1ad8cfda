/*
 * Turns the argument of `--unit` into a UnitConfig, plugs a unit built from it and supplies the
 * option's help text. ParseUnitOption cuts the text at its first colon into family and settings,
 * then hands each comma-separated key and value to Apply, which stores it in the config. The
 * family has to be stored before the first key, since Apply consults it to decide which keys and
 * values are allowed. Text rejected by these functions ends in Fail, so callers get a
 * std::invalid_argument that names the option.
 */
#include "sim/UnitOption.h"

#include "platform/DecimalNumber.h"
#include "platform/TextEncoding.h"
#include "sim/CaptureStreamFactory.h"

#include <set>
#include <stdexcept>
#include <vector>

namespace sim {

namespace {

// Being noreturn lets Flag end in a call to this without a return value, and lets callers use a
// checked value straight afterwards.
[[noreturn]] void Fail(const std::string& message) {
    throw std::invalid_argument("--unit: " + message);
}

// Plain decimal digits, as every number on the program's command line.
std::uint64_t Number(std::string_view key, std::string_view value, std::uint64_t maximum) {
    // The caller's maximum is enforced here, and the later shifts and the narrowing cast of the
    // token rely on it.
    const auto number = platform::ParseDecimal(value, maximum);
    if (!number) {
        Fail("bad number '" + std::string(value) + "' for " + std::string(key) +
             " (decimal digits, at most " + std::to_string(maximum) + ")");
    }
    return *number;
}

bool Flag(std::string_view key, std::string_view value) {
    // The match is exact and case-sensitive: "yes" is accepted, "Yes" ends in the error below.
    if (value == "1" || value == "yes" || value == "true" || value == "on") {
        return true;
    }
    if (value == "0" || value == "no" || value == "false" || value == "off") {
        return false;
    }
    Fail("bad value '" + std::string(value) + "' for " + std::string(key) + " (use 1 or 0)");
}

// "1.10.2000.0" (the shown form) or a 64-bit number.
std::uint64_t DriverVersion(std::string_view value) {
    // Without a dot the value is taken as the packed 64-bit number itself, so "5" gives 5 and not
    // version 5.0.0.0.
    if (value.find('.') == std::string_view::npos) {
        return Number("driver", value, ~0ULL);
    }
    std::vector<std::uint64_t> parts;
    for (std::size_t start = 0;;) {
        const auto dot = value.find('.', start);
        // For the last part dot is npos, and substr cuts the oversized count at the end of the
        // text. The limit 0xFFFF keeps each part within its 16-bit field.
        parts.push_back(Number("driver", value.substr(start, dot - start), 0xFFFF));
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    if (parts.size() != 4) {
        Fail("driver version '" + std::string(value) + "' must be A.B.C.D");
    }
    // A.B fills the lower 32 bits and C.D the upper: 1.10.2000.0 gives low 0x0001000A and high
    // 0x07D00000, together 0x07D000000001000A. Comparing two packed values as numbers therefore
    // weighs C first, not A.
    const std::uint64_t low = (parts[0] << 16) | parts[1];
    const std::uint64_t high = (parts[2] << 16) | parts[3];
    return (high << 32) | low;
}

void Apply(UnitConfig& config, std::string_view key, std::string_view value) {
    if (key == "serial") {
        config.serial = platform::FromUtf8(value);
    } else if (key == "scenario") {
        // Any text is stored here; ParseUnitOption checks the name once all keys are read.
        config.scenario = std::string(value);
    } else if (key == "seed") {
        config.seed = Number(key, value, ~0ULL);
    } else if (key == "firmware") {
        if (value != "running" && value != "none") {
            Fail("firmware must be running or none");
        }
        config.firmwareRunning = value == "running";
    } else if (key == "fpga") {
        if (value == "none") {
            config.fpga = FpgaPreload::None;
        } else if (value == "loaded" || value == "standard") {
            // Both words select the same preload.
            config.fpga = FpgaPreload::Standard;
        } else if (value == "trigger" && config.family == Family::MeridianB2) {
            // With another family the condition fails and the value falls through to the error.
            config.fpga = FpgaPreload::Trigger;
        } else {
            Fail(config.family == Family::MeridianB2
                     ? "fpga must be loaded, none, standard or trigger"
                     : "fpga must be loaded or none");
        }
    } else if (key == "driver") {
        config.driverVersion = DriverVersion(value);
    } else if (key == "link") {
        if (value != "high" && value != "full") {
            Fail("link must be high or full");
        }
        config.highSpeedLink = value == "high";
    } else if (key == "pacing") {
        if (value != "realtime" && value != "fast") {
            Fail("pacing must be realtime or fast");
        }
        config.pacing = value == "fast" ? Pacing::Fast : Pacing::RealTime;
    } else if (key == "samehost") {
        config.sameHostController = Flag(key, value);
    } else if (key == "capacity") {
        config.captureCapacity = Number(key, value, 1ULL << 40);
        // Number checks only the upper limit, here 2^40 bytes, so the lower one needs its own
        // test.
        if (*config.captureCapacity < 256) {
            Fail("capacity must be at least 256 bytes");
        }
    } else if (key == "token" && config.family == Family::MeridianB6) {
        // The family test sits in the condition, so for other families "token" is reported as an
        // unknown key.
        config.ownershipToken = static_cast<std::uint16_t>(Number(key, value, 0xFFFF));
    } else {
        Fail("unknown key '" + std::string(key) + "' for " + TraitsOf(config.family).optionName);
    }
}

} // namespace

UnitConfig ParseUnitOption(std::string_view text) {
    const auto colon = text.find(':');
    // Without a colon the count is npos and the whole text is the family name, leaving the other
    // settings at their defaults.
    const auto familyName = text.substr(0, colon);
    const auto family = FamilyFromName(familyName);
    if (!family) {
        Fail("unknown family '" + std::string(familyName) +
             "' (use kestrel-a1, meridian-b2 or meridian-b6)");
    }
    UnitConfig config;
    config.family = *family;
    if (colon != std::string_view::npos) {
        auto rest = text.substr(colon + 1);
        if (rest.empty()) {
            Fail("expected key=value after ':'");
        }
        // Holds views into text, which stays valid for the whole loop.
        std::set<std::string_view> given;
        while (!rest.empty()) {
            const auto comma = rest.find(',');
            const auto item = rest.substr(0, comma);
            // Only the first '=' separates, so a value may contain more of them, but never a
            // comma, which ends the item.
            const auto equals = item.find('=');
            if (equals == std::string_view::npos || equals == 0) {
                Fail("expected key=value, got '" + std::string(item) + "'");
            }
            const auto key = item.substr(0, equals);
            // Every key holds one value: a repeat would silently drop the first.
            if (!given.insert(key).second) {
                Fail("key '" + std::string(key) + "' given more than once");
            }
            Apply(config, key, item.substr(equals + 1));
            if (comma == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(comma + 1);
        }
    }
    try {
        // The stream is built only to see whether the family accepts the scenario, and is then
        // dropped. Doing this after the loop lets the keys come in any order; the catch adds the
        // option's prefix to the message.
        MakeCaptureStream(config.family, config.scenario, config.seed);
    } catch (const std::invalid_argument& e) {
        Fail(e.what());
    }
    return config;
}

// Parsing finishes before Plug is called, so a rejected option leaves the lab untouched.
std::shared_ptr<SimUnit> PlugUnitOption(DeviceLab& lab, std::string_view text) {
    return lab.Plug(ParseUnitOption(text));
}

std::string UnitOptionHelp() {
    std::string scenarios;
    // One family's names stand for all in the list; the heading below tells which of them
    // kestrel-a1 can use.
    for (const auto& name : ScenarioNames(Family::MeridianB2)) {
        scenarios += "          " + name + "\n";
    }
    // The keys, limits and defaults are repeated here as plain text, so a change in Apply or
    // UnitConfig has to be made here too.
    return "  --unit FAMILY[:key=value,...]\n"
           "      Plug a simulated analyzer unit (repeatable). FAMILY is kestrel-a1,\n"
           "      meridian-b2 or meridian-b6. Keys (each at most once; numbers are\n"
           "      plain decimal digits):\n"
           "        serial=TEXT            serial-number string (default: none)\n"
           "        scenario=NAME          traffic on the captured bus (below; default\n"
           "                               full-speed-mouse for kestrel-a1, else\n"
           "                               high-speed-bulk-storage)\n"
           "        seed=N                 seed of the scenario's random choices (default 1)\n"
           "        firmware=running|none  firmware already running (default running)\n"
           "        fpga=loaded|none       FPGA already configured (default loaded;\n"
           "                               meridian-b2 also standard|trigger)\n"
           "        driver=A.B.C.D         driver version (default: the expected one)\n"
           "        link=high|full         the unit's own USB link (default high)\n"
           "        pacing=realtime|fast   bus on the wall clock (default), or as fast as\n"
           "                               the reads are posted\n"
           "        samehost=0|1           unit shares the host controller with the device\n"
           "        capacity=BYTES         capture memory size (default: the family's)\n"
           "        token=N                meridian-b6: another program's ownership token\n"
           "      Scenarios (kestrel-a1 watches only the full- and low-speed ones):\n" +
           scenarios +
           "      Example: --unit meridian-b2:serial=B2-0001,scenario=high-speed-bulk-storage\n";
}

} // namespace sim
