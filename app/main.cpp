#include "app/CLatticeApp.h"
#include "app/CommandLine.h"
#include "app/DisplayCheck.h"
#include "platform/DeviceDriver.h"
#include "sim/DeviceLab.h"
#include "sim/UnitOption.h"

#include <QApplication>
#include <QString>

#include <cstdio>
#include <cstdlib>

// The one application object, built by static initialisation before main() runs.
CLatticeApp theApp;

int main(int argc, char** argv) {
    if (CommandLine::AsksForHelp(argc, argv)) {
        // Help needs no display: answer before the window system is opened.
        const CommandLine help = CommandLine::Parse({QStringLiteral("lattice")});
        std::fputs(QString::fromStdWString(help.helpText).toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (DisplayCheck::NeedsDesktop(
            DisplayCheck::ChosenPlatform(argc, argv, std::getenv("QT_QPA_PLATFORM"))) &&
        !DisplayCheck::HasDesktop(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"))) {
        std::fprintf(stderr, "%s\n", DisplayCheck::NoDesktopHint);
        return 1;
    }
    QApplication application(argc, argv);

    const CommandLine options = CommandLine::Parse(QApplication::arguments());
    if (!options.error.empty()) {
        std::fprintf(stderr, "lattice: %s\nTry 'lattice --help'.\n",
                     QString::fromStdWString(options.error).toLocal8Bit().constData());
        return 2;
    }
    // The simulated driver stands in for the analyzers' kernel driver; it stays installed
    // (and its units plugged) until the program has shut down, and is removed before main
    // returns, so that the simulated units' threads end before static destruction begins.
    const auto lab = std::make_shared<sim::DeviceLab>();
    lab->Install();
    for (const auto& unit : options.units) {
        sim::PlugUnitOption(*lab, unit);
    }
    int result = 0;
    if (theApp.InitInstance(options)) {
        result = application.exec();
    }
    const int exitCode = theApp.ExitInstance();
    platform::SetDeviceDriver(nullptr);
    return exitCode != 0 ? exitCode : result;
}
