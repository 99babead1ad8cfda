#pragma once

#include "decomposer/DeviceFilter.h"

#include <optional>
#include <string>
#include <vector>

#include "usbdk/UsbSpeed.h"

// The program's own options, checked without Qt: the Qt shell's parser (CommandLine) finds
// them on the command line and hands them here in the order given. Add new options here: one
// field and one case in Check.
struct CommandLineOptions {
    // --analyzer N: select line N of the analyzer list and confirm it without the dialog.
    std::optional<int> analyzer;
    // --quit-after SECONDS: close the main window that long after start (and, before it opens,
    // any message box still waiting).
    std::optional<double> quitAfterSeconds;
    // --screenshot FILE.png: save the main window, as shown, just before it closes.
    std::wstring screenshotPath;
    // --device ADDRESS[.ENDPOINT]: mark only that device's transactions from the start.
    std::optional<DeviceFilter> device;
    // --unit FAMILY[:key=value,...] (repeatable): simulated units plugged at start, checked.
    std::vector<std::string> units;
    // --open FILE: replay a pcap/pcapng capture instead of choosing an analyzer (UTF-8 path).
    std::string openPath;
    // --save FILE: save what is recorded, from the start, as pcap/pcapng (UTF-8 path).
    std::string savePath;
    // --replay-speed X|max: bus seconds per wall-clock second of a replay (0: as fast as
    // possible); --loop: start the file over at its end; --speed low|full|high: the speed of
    // every replayed packet. They apply to every file opened, also from the File menu.
    std::optional<double> replaySpeed;
    bool loop = false;
    std::optional<usbdk::UsbSpeed> speed;

    bool helpRequested = false;
    // Set when the arguments cannot be used; the program then ends with exit code 2.
    std::wstring error;

    // One option as found: its long name without dashes, and its value (UTF-8; empty for a
    // flag).
    struct Found {
        std::string name;
        std::string value;
    };

    // Checks every value and that no option holding one value is given twice (a repeat would
    // silently drop the first); --unit may repeat. The first fault found sets `error`.
    static CommandLineOptions Check(const std::vector<Found>& found);
};
