// Runs the lattice program on capture files of other analyzers (--open) and checks what it
// shows and what it says.

#include <QColor>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include "tests/e2e/LatticeProgram.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

using e2e::ProgramRun;
using e2e::RunLattice;

std::string Capture(const std::string& name) {
    return std::string(LATTICE_CAPTURES_DIR) + "/" + name;
}

bool HasCaptures() {
    return std::filesystem::is_directory(LATTICE_CAPTURES_DIR);
}

// The view's origin in the window image: the lowest row with magenta is the OUT base line
// (view y = 380), its leftmost magenta pixel is view x = 20.
bool FindViewOrigin(const QImage& image, int& originX, int& originY) {
    const QColor magenta(255, 0, 255);
    for (int y = image.height() - 1; y >= 0; --y) {
        for (int x = 0; x < image.width(); ++x) {
            if (QColor::fromRgb(image.pixel(x, y)) == magenta) {
                originX = x - 20;
                originY = y - 380;
                return true;
            }
        }
    }
    return false;
}

// Strip columns (view x, from 20) in [first, last] that are not white in some row of the strip.
int BusyStripColumns(const QImage& image, int originX, int originY, int first, int last) {
    int busy = 0;
    for (int x = first; x <= last; ++x) {
        for (int y = 40; y < 140; ++y) {
            if (QColor::fromRgb(image.pixel(originX + x, originY + y)) != QColor(Qt::white)) {
                ++busy;
                break;
            }
        }
    }
    return busy;
}

// split-nyet.pcap is a 20 ms high-speed capture: it ends long before the window closes, and
// its last picture is held. Where its packets start within their 125 us micro-frame, from
// tshark -r split-nyet.pcap -T fields -e frame.time_relative -e usbll.pid (the time since the
// SOF before, times 7500 cells / 125 us, ten cells a column from x = 20): 24 packets start in
// columns 151-160, none in columns 111-150 or 720-769.
TEST(CaptureReplayRun, SplitNyetShowsItsTrafficWhereItsPacketsAre) {
    if (!HasCaptures()) {
        GTEST_SKIP() << "shared captures not found at " << LATTICE_CAPTURES_DIR;
    }
    const std::string png = std::string(LATTICE_E2E_OUTPUT) + "/split-nyet.png";
    std::remove(png.c_str());
    const ProgramRun run =
        RunLattice("split-nyet", "--open '" + Capture("split-nyet.pcap") +
                                     "' --quit-after 3 --screenshot '" + png + "'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    QImage image;
    ASSERT_TRUE(image.load(QString::fromStdString(png))) << png;
    int originX = 0;
    int originY = 0;
    ASSERT_TRUE(FindViewOrigin(image, originX, originY));
    EXPECT_GT(BusyStripColumns(image, originX, originY, 151, 160), 0);
    // A few columns of margin after the last packet before a gap: a packet spans some cells.
    EXPECT_EQ(BusyStripColumns(image, originX, originY, 116, 148), 0);
    EXPECT_EQ(BusyStripColumns(image, originX, originY, 725, 769), 0);
}

TEST(CaptureReplayRun, ApproximateTimestampsAreToldOnStderr) {
    if (!HasCaptures()) {
        GTEST_SKIP() << "shared captures not found at " << LATTICE_CAPTURES_DIR;
    }
    const ProgramRun run =
        RunLattice("mouse", "--open '" + Capture("mouse.pcap") + "' --quit-after 0.5");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("The picture of mouse.pcap is approximate: timestamps come in steps "
                           "of 1 us"),
              std::string::npos)
        << run.err;
    const ProgramRun good = RunLattice("split-nyet-good", "--open '" + Capture("split-nyet.pcap") +
                                                              "' --quit-after 0.3");
    EXPECT_EQ(good.err.find("approximate"), std::string::npos) << good.err;
}

TEST(CaptureReplayRun, FileThatCannotBePlayedEndsWithTheNameAndTheReason) {
    const std::string folder = LATTICE_E2E_OUTPUT;
    const std::string text = folder + "/not-a-capture.pcap";
    std::ofstream(text) << "hello\n";
    struct Case {
        std::string name;
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {"missing", folder + "/no-such-file.pcap", "No such file or directory"},
        {"not-a-capture", text, "not a pcap or pcapng file"},
        {"folder", folder, "is a directory"},
    };
    for (const Case& c : cases) {
        const ProgramRun run =
            RunLattice("open-" + c.name, "--open '" + c.path + "' --quit-after 0.5");
        EXPECT_EQ(run.exitCode, 1) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.path), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    }
}

// The first 1000 bytes of split-nyet.pcap end inside a record: what comes before it plays, then
// the run fails with the file, the reason and the byte.
TEST(CaptureReplayRun, DamagedFileFailsAScriptedRunWithTheByte) {
    if (!HasCaptures()) {
        GTEST_SKIP() << "shared captures not found at " << LATTICE_CAPTURES_DIR;
    }
    std::ifstream whole(Capture("split-nyet.pcap"), std::ios::binary);
    std::string bytes(1000, '\0');
    whole.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const std::string cut = std::string(LATTICE_E2E_OUTPUT) + "/cut-split-nyet.pcap";
    std::ofstream(cut, std::ios::binary) << bytes;
    const ProgramRun run = RunLattice("damaged", "--open '" + cut + "' --quit-after 0.5");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find(cut + ": truncated record"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(" at byte "), std::string::npos) << run.err;
}

} // namespace
