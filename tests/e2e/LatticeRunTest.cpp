// Runs the lattice program the way a user or a script does and checks what it shows.

#include <QColor>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include "tests/e2e/LatticeProgram.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace {

using e2e::ProgramRun;
using e2e::RunLattice;
using e2e::RunProgram;

// Where the frame script of the demonstration analyzer puts its packets inside a frame.
struct Span {
    int firstCell;
    int cellCount;
    char array; // 'I' IN, 'O' OUT, 'N' NAKed
};

// The timing of the demonstration frame: every packet of L bytes lasts (L + 1) byte times of
// 1/1500 ms plus a 2 us gap; each transaction is followed by 16 byte times. A packet raises
// (L + 1) * 5 cells from cell time * 7500 / 1 ms.
std::vector<Span> FrameScript(bool nakPhase) {
    std::vector<Span> spans;
    double clock = 0.0;
    auto packet = [&](int length, char array) {
        spans.push_back({static_cast<int>(clock * 7500 / 0.001), (length + 1) * 5, array});
        clock = (clock + ((length + 1) / 1500.0) * 0.001) + 0.000002;
    };
    auto transaction = [&](int dataLength, bool handshake, char array) {
        packet(3, array);
        if (dataLength >= 0) {
            packet(dataLength + 3, array);
        }
        if (handshake) {
            packet(1, array);
        }
        clock += 1.0666666666666667e-05;
    };
    const double sofBytes = 3;
    clock = (clock + ((sofBytes + 1) / 1500.0) * 0.001) + 0.000002; // SOF, marks nothing
    transaction(256, false, 'I');
    transaction(128, false, 'O');
    if (nakPhase) {
        transaction(-1, true, 'N');
    } else {
        transaction(64, true, 'I');
    }
    for (int pair = 0; pair < 5; ++pair) {
        transaction(32, true, 'O');
        transaction(64, true, 'I');
    }
    return spans;
}

bool IsColour(const QImage& image, int x, int y, const QColor& colour) {
    return QColor::fromRgb(image.pixel(x, y)) == colour;
}

// The view's origin in the window image: the lowest row with magenta is the OUT base line
// (view y = 380), its leftmost magenta pixel is view x = 20.
bool FindViewOrigin(const QImage& image, int& originX, int& originY) {
    const QColor magenta(255, 0, 255);
    for (int y = image.height() - 1; y >= 0; --y) {
        for (int x = 0; x < image.width(); ++x) {
            if (IsColour(image, x, y, magenta)) {
                originX = x - 20;
                originY = y - 380;
                return true;
            }
        }
    }
    return false;
}

class ScriptedDemonstrationRun : public ::testing::Test {
protected:
    // Runs the demonstration analyzer for the given time and loads the screenshot.
    void RunFor(const std::string& name, const std::string& seconds, const std::string& more = "") {
        const std::string png = std::string(LATTICE_E2E_OUTPUT) + "/" + name + ".png";
        std::remove(png.c_str());
        const ProgramRun run = RunLattice(name, "--analyzer 0 --quit-after " + seconds +
                                                    " --screenshot '" + png + "' " + more);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        ASSERT_TRUE(image.load(QString::fromStdString(png))) << png;
        ASSERT_TRUE(FindViewOrigin(image, originX, originY));
        ASSERT_GE(originX, 0);
        ASSERT_GE(originY, 0);
        ASSERT_LE(originX + 790, image.width());
    }
    // A bar higher than its base line in every column whose ten cells lie inside the span.
    bool BarAbove(const Span& span, int base, const QColor& colour) {
        const int firstColumn = (span.firstCell + 9) / 10;
        const int lastColumn = (span.firstCell + span.cellCount) / 10 - 1;
        if (lastColumn < firstColumn) {
            return true; // too short to own a whole column
        }
        for (int column = firstColumn; column <= lastColumn; ++column) {
            if (!IsColour(image, originX + 20 + column, originY + base - 1, colour)) {
                return false;
            }
        }
        return true;
    }
    QImage image;
    int originX = 0;
    int originY = 0;
};

const QColor cyan(0, 255, 255);
const QColor magenta(255, 0, 255);
const QColor yellow(255, 255, 0);
const QColor white(255, 255, 255);

TEST_F(ScriptedDemonstrationRun, TwoSecondsShowInOutAndNakBarsWhereTheFrameScriptPutsThem) {
    RunFor("two-seconds", "2");
    // Two seconds is where the NAK phase of the third transaction begins again, so the picture
    // shows the layout of one phase or the other (the later transactions move with the third).
    auto layoutShown = [this](bool nakPhase, std::string& missing) {
        for (const Span& span : FrameScript(nakPhase)) {
            const bool shown = span.array == 'I'   ? BarAbove(span, 300, cyan)
                               : span.array == 'O' ? BarAbove(span, 380, magenta)
                                                   : BarAbove(span, 220, yellow);
            if (!shown) {
                missing += std::string(1, span.array) + " at cell " +
                           std::to_string(span.firstCell) + "; ";
            }
        }
        return missing.empty();
    };
    std::string missingNak;
    std::string missingAck;
    const bool nakLayout = layoutShown(true, missingNak);
    const bool ackLayout = layoutShown(false, missingAck);
    EXPECT_TRUE(nakLayout || ackLayout)
        << "NAK phase lacks " << missingNak << "\nACK phase lacks " << missingAck;
    // The end of the frame is idle: only base lines and a white strip after the last packet.
    const std::vector<Span> spans = FrameScript(false);
    const int lastCell = spans.back().firstCell + spans.back().cellCount;
    ASSERT_LT(lastCell, 7000);
    for (int column = lastCell / 10 + 1; column < 750; ++column) {
        const int x = originX + 20 + column;
        EXPECT_TRUE(IsColour(image, x, originY + 219, white)) << "column " << column;
        EXPECT_TRUE(IsColour(image, x, originY + 299, white)) << "column " << column;
        EXPECT_TRUE(IsColour(image, x, originY + 379, white)) << "column " << column;
        EXPECT_TRUE(IsColour(image, x, originY + 90, white)) << "column " << column;
        EXPECT_TRUE(IsColour(image, x, originY + 380, magenta)) << "column " << column;
    }
}

TEST_F(ScriptedDemonstrationRun, FirstSecondShowsTheNakedInTransaction) {
    RunFor("nak-phase", "0.5");
    for (const Span& span : FrameScript(true)) {
        if (span.array == 'N') {
            EXPECT_TRUE(BarAbove(span, 220, yellow)) << "NAKed IN at cell " << span.firstCell;
        }
    }
}

// The demonstration analyzer's transactions all go to device 0.
TEST_F(ScriptedDemonstrationRun, DeviceFilterOnTheDemonstrationDeviceStillShowsItsTraffic) {
    RunFor("device-0", "0.5", "--device 0");
    for (const Span& span : FrameScript(true)) {
        if (span.array == 'N') {
            EXPECT_TRUE(BarAbove(span, 220, yellow)) << "NAKed IN at cell " << span.firstCell;
        }
    }
}

TEST_F(ScriptedDemonstrationRun, DeviceFilterOnAnotherDeviceLeavesThePictureIdle) {
    RunFor("device-5", "0.5", "--device 5.1");
    for (int column = 0; column < 750; ++column) {
        const int x = originX + 20 + column;
        ASSERT_TRUE(IsColour(image, x, originY + 90, white)) << "column " << column;
        ASSERT_TRUE(IsColour(image, x, originY + 219, white)) << "column " << column;
        ASSERT_TRUE(IsColour(image, x, originY + 299, white)) << "column " << column;
        ASSERT_TRUE(IsColour(image, x, originY + 379, white)) << "column " << column;
    }
}

TEST(LatticeCommandLine, BadDeviceIsAnErrorWithExitCodeTwo) {
    for (const char* value : {"128", "3.16", "x", "-1", "3.", "''"}) {
        const ProgramRun run =
            RunLattice("bad-device", std::string("--analyzer 0 --quit-after 5 --device ") + value);
        EXPECT_EQ(run.exitCode, 2) << value;
        EXPECT_NE(run.err.find("--device needs ADDRESS or ADDRESS.ENDPOINT"), std::string::npos)
            << value << ": " << run.err;
    }
}

TEST(LatticeCommandLine, LineThatDoesNotExistIsAnErrorWithExitCodeTwo) {
    const ProgramRun run = RunLattice("no-such-line", "--analyzer 5");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("--analyzer 5"), std::string::npos) << run.err;
}

TEST(LatticeCommandLine, BadOptionIsAnErrorWithExitCodeTwo) {
    const ProgramRun run = RunLattice("bad-option", "--quit-after soon");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("--quit-after"), std::string::npos) << run.err;
}

TEST(LatticeCommandLine, ScreenshotThatCannotBeSavedIsAnError) {
    const ProgramRun run =
        RunLattice("unsaved", "--analyzer 0 --quit-after 0.2 --screenshot /nonexistent/dir/x.png");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("/nonexistent/dir/x.png"), std::string::npos) << run.err;
}

TEST(LatticeCommandLine, ScreenshotToAFifoIsRefusedWithoutWaiting) {
    const std::string fifo = std::string(LATTICE_E2E_OUTPUT) + "/screenshot-fifo.png";
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const ProgramRun run =
        RunLattice("fifo", "--analyzer 0 --quit-after 0.2 --screenshot '" + fifo + "'");
    std::remove(fifo.c_str());
    EXPECT_EQ(run.exitCode, 1); // not 124: the run did not hang on the FIFO
    EXPECT_NE(run.err.find("is not a regular file"), std::string::npos) << run.err;
}

// Headless runs of a simulated unit whose start needs a message box nobody can close.
struct StartBoxCase {
    const char* name;
    const char* unit;
    int exitCode;
    const char* reported; // the box's first line, echoed on stderr
};

class HeadlessStartBox : public ::testing::TestWithParam<StartBoxCase> {};

TEST_P(HeadlessStartBox, EndsAtTheQuitTimeAndReportsOnStderr) {
    const StartBoxCase& c = GetParam();
    const ProgramRun run =
        RunLattice(c.name, std::string("--unit ") + c.unit + " --analyzer 0 --quit-after 0.5");
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find(c.reported), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Units, HeadlessStartBox,
    ::testing::Values(
        // The warning comes from within StartRecording; the recording then goes on.
        StartBoxCase{"full_speed_link", "kestrel-a1:link=full", 0,
                     "Analyzer is not connected on a high speed USB link"},
        // The recording cannot start: no window, and the run is not a success.
        StartBoxCase{"old_driver", "kestrel-a1:driver=1.0.0.0", 1,
                     "Unable to start recording on this analyzer."},
        // A unit in use warns and records nothing, but the start returns: an empty window,
        // and the run ends as a success.
        StartBoxCase{"unit_in_use", "meridian-b6:token=5", 0,
                     "This unit is already used by another application."}),
    [](const ::testing::TestParamInfo<StartBoxCase>& info) { return info.param.name; });

// Runs the program with no desktop session announced and the given environment and arguments.
ProgramRun RunWithoutDesktop(const std::string& name, const std::string& environment,
                             const std::string& arguments) {
    return RunProgram(name, "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + environment,
                      arguments);
}

struct DesktopCase {
    const char* name;
    const char* environment;
    const char* arguments;
    int exitCode;
    bool hinted; // our own one-line hint, not Qt's advice to reinstall
};

class WithoutDesktop : public ::testing::TestWithParam<DesktopCase> {};

TEST_P(WithoutDesktop, WindowNeedsADesktopOrTheOffscreenPlatform) {
    const DesktopCase& c = GetParam();
    const ProgramRun run =
        RunWithoutDesktop(std::string("no-desktop-") + c.name, c.environment, c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.err.find("no desktop session") != std::string::npos, c.hinted) << run.err;
    EXPECT_EQ(run.err.find("Reinstalling"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, WithoutDesktop,
    ::testing::Values(
        DesktopCase{"default", "", "--analyzer 0 --quit-after 0.2", 1, true},
        DesktopCase{"xcb", "QT_QPA_PLATFORM=xcb", "--analyzer 0 --quit-after 0.2", 1, true},
        DesktopCase{"wayland", "", "--analyzer 0 --quit-after 0.2 -platform wayland", 1, true},
        DesktopCase{"offscreen", "QT_QPA_PLATFORM=offscreen", "--analyzer 0 --quit-after 0.2", 0,
                    false},
        DesktopCase{"argument", "QT_QPA_PLATFORM=xcb",
                    "--analyzer 0 --quit-after 0.2 -platform "
                    "offscreen",
                    0, false},
        DesktopCase{"help", "", "--help", 0, false}),
    [](const ::testing::TestParamInfo<DesktopCase>& info) { return info.param.name; });

TEST(LatticeCommandLine, HelpListsTheOptions) {
    const ProgramRun run = RunLattice("help", "--help");
    EXPECT_EQ(run.exitCode, 0);
    for (const char* option : {"--analyzer", "--quit-after", "--screenshot"}) {
        EXPECT_NE(run.out.find(option), std::string::npos) << run.out;
    }
}

// Recordings on simulated USB Meridian units: high-speed bulk traffic fills the IN or OUT
// bars across most of the (micro-)frame.
class MeridianUnitRun : public ScriptedDemonstrationRun,
                        public ::testing::WithParamInterface<const char*> {};

TEST_P(MeridianUnitRun, ShowsHighSpeedTraffic) {
#if defined(__SANITIZE_ADDRESS__)
    // An AddressSanitizer build falls behind a real-time high-speed unit when the machine is
    // busy, and the picture then shows whatever it caught up with.
    GTEST_SKIP() << "too slow for a real-time high-speed unit";
#endif
    const std::string unit = GetParam();
    const std::string name = "unit-" + unit.substr(0, unit.find(':'));
    const std::string png = std::string(LATTICE_E2E_OUTPUT) + "/" + name + ".png";
    std::remove(png.c_str());
    const ProgramRun run = RunLattice(
        name, "--unit " + unit + " --analyzer 0 --quit-after 3 --screenshot '" + png + "'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_TRUE(image.load(QString::fromStdString(png))) << png;
    ASSERT_TRUE(FindViewOrigin(image, originX, originY));
    // Columns with traffic in the IN or the OUT array (the scenario alternates reading and
    // writing phases).
    int busyColumns = 0;
    for (int column = 0; column < 750; ++column) {
        busyColumns += IsColour(image, originX + 20 + column, originY + 299, cyan) ||
                       IsColour(image, originX + 20 + column, originY + 379, magenta);
    }
    EXPECT_GT(busyColumns, 300) << run.err;
}

// The B2 unit gets a roomy capture memory (the B6 has 1 GiB of its own): a Debug build on a
// loaded machine may read slower than the bus fills 16 MB, and this run is about the picture,
// not about overflow (which the analyzer tests cover).
INSTANTIATE_TEST_SUITE_P(Units, MeridianUnitRun,
                         ::testing::Values("meridian-b2:serial=B2-0001,capacity=268435456",
                                           "meridian-b6:serial=B6-0001"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).substr(0, 11) == "meridian-b2"
                                        ? std::string("B2")
                                        : std::string("B6");
                         });

} // namespace

// A simulated Kestrel A1 unit recorded end to end: its factory lists it ahead of the
// demonstration analyzer, and its mouse traffic (interrupt IN, mostly NAKed, no OUT) shows.
class KestrelA1UnitRun : public ::testing::Test {
protected:
    static constexpr const char* Unit = "--unit kestrel-a1:serial=A1-0001 ";
};

TEST_F(KestrelA1UnitRun, UnitAddsALineToTheAnalyzerList) {
    const ProgramRun run = RunLattice("kestrel-lines", std::string(Unit) + "--analyzer 2");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("the analyzer list has 2 line(s)"), std::string::npos) << run.err;
}

TEST_F(KestrelA1UnitRun, ThreeSecondsShowTheUnitsInAndNakedTraffic) {
    const std::string png = std::string(LATTICE_E2E_OUTPUT) + "/kestrel-a1.png";
    std::remove(png.c_str());
    const ProgramRun run = RunLattice(
        "kestrel-a1", std::string(Unit) + "--analyzer 0 --quit-after 3 --screenshot '" + png + "'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    QImage image;
    ASSERT_TRUE(image.load(QString::fromStdString(png))) << png;
    int originX = 0;
    int originY = 0;
    ASSERT_TRUE(FindViewOrigin(image, originX, originY));
    ASSERT_LE(originX + 790, image.width());

    // Columns whose bar rises above the base line of each chart.
    auto barColumns = [&](int base, const QColor& colour) {
        int columns = 0;
        for (int column = 0; column < 750; ++column) {
            columns += IsColour(image, originX + 20 + column, originY + base - 1, colour) ? 1 : 0;
        }
        return columns;
    };
    EXPECT_GT(barColumns(300, cyan), 0);
    EXPECT_GT(barColumns(220, yellow), 0);
    EXPECT_EQ(barColumns(380, magenta), 0); // the demonstration analyzer's OUT bars are absent
}
