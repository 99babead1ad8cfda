#include "app/CLatticeApp.h"

#include "app/CChildView.h"
#include "app/CMainFrame.h"
#include "app/QtMessagePresenter.h"
#include "demo/DemonstrationAnalyzerFactory.h"
#include "platform/DeviceDriver.h"
#include "sim/DeviceLab.h"
#include "sim/UnitOption.h"
#include "tests/app/TestAnalyzers.h"
#include "tests/app/TestApplication.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

const std::wstring noAnalyzerText =
    L"No analyzer found!\nPlease connect your analyzer and restart this software.";
const std::wstring cannotStartText =
    L"Unable to start recording on this analyzer.\nPlease disconnect and reconnect it and try "
    L"again.";

CommandLine SelectLine(int line) {
    CommandLine options;
    options.analyzer = line;
    return options;
}

// Ends the modal dialog that InitInstance is about to run, as the user would.
void AnswerDialog(bool ok) {
    QTimer::singleShot(0, [ok] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        ok ? dialog->accept() : dialog->reject();
    });
}

// An application whose only factory is a TestFactory; message boxes are recorded.
class CLatticeAppTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureTestApplication(); }
    std::unique_ptr<CLatticeApp> MakeApp(TestBehaviour behaviour, bool present = true) {
        factory = new TestFactory(TestGuid(7), log);
        factory->behaviour = std::move(behaviour);
        if (present) {
            usbdk::AnalyzerDescription description;
            description.product = L"unit";
            description.devicePath = L"unit";
            factory->present = {description};
        }
        auto app = std::make_unique<CLatticeApp>(std::vector<usbdk::IUsbAnalyzerFactory*>{factory});
        app->SetPresenter(messages);
        return app;
    }
    std::shared_ptr<AnalyzerLog> log = std::make_shared<AnalyzerLog>();
    TestFactory* factory = nullptr;
    RecordingPresenter messages;
};

TEST_F(CLatticeAppTest, RegistersTheSimulatedAnalyzerHoldingOneReference) {
    CLatticeApp app;
    usbdk::IUsbAnalyzerFactory* demo =
        app.registry.FindFactory(DemonstrationAnalyzerFactory::ClassId);
    ASSERT_NE(demo, nullptr);
    EXPECT_EQ(demo->GetRefCount(), 1);
    std::vector<usbdk::AnalyzerDescription> found;
    app.registry.Enumerate(found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].product, L"Demonstration Analyzer");
}

TEST_F(CLatticeAppTest, DemonstrationAnalyzerRecordsIntoTheViewUntilExit) {
    CLatticeApp app;
    app.SetPresenter(messages);
    ASSERT_TRUE(app.InitInstance(SelectLine(0)));
    ASSERT_NE(app.MainFrame(), nullptr);
    EXPECT_TRUE(app.MainFrame()->isVisible());
    EXPECT_EQ(app.analyzer.pointer->GetProductName(), L"Demonstration Analyzer");

    std::array<std::uint8_t, UsbFrameDecomposer::CellCount> in{};
    std::array<std::uint8_t, UsbFrameDecomposer::CellCount> out{};
    std::array<std::uint8_t, UsbFrameDecomposer::CellCount> nak{};
    for (int i = 0; i < 250 && in[100] == 0; ++i) {
        QTest::qWait(20);
        app.decomposer.CopyCells(in.data(), out.data(), nak.data());
    }
    EXPECT_GT(in[100], 0); // the first IN data packet covers cells 70 to 1369

    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_EQ(app.MainFrame(), nullptr);
    EXPECT_TRUE(messages.All().empty());
}

TEST_F(CLatticeAppTest, ScriptedLineThatDoesNotExistEndsWithExitCodeTwo) {
    auto app = MakeApp({});
    EXPECT_FALSE(app->InitInstance(SelectLine(1)));
    EXPECT_EQ(app->ExitInstance(), 2);
    EXPECT_TRUE(log->Events().empty()); // no analyzer was created
    EXPECT_TRUE(messages.All().empty());
}

TEST_F(CLatticeAppTest, CancelEndsWithoutCreatingAnAnalyzer) {
    auto app = MakeApp({});
    AnswerDialog(false);
    EXPECT_FALSE(app->InitInstance());
    EXPECT_EQ(app->ExitInstance(), 0);
    EXPECT_TRUE(log->Events().empty());
    EXPECT_TRUE(messages.All().empty());
}

TEST_F(CLatticeAppTest, OkOnAnEmptyListWarnsThatNoAnalyzerWasFound) {
    auto app = MakeApp({}, false);
    AnswerDialog(true);
    EXPECT_FALSE(app->InitInstance());
    ASSERT_EQ(messages.All().size(), 1u);
    EXPECT_EQ(messages.All()[0].text, noAnalyzerText);
    EXPECT_EQ(messages.All()[0].icon, MessageIcon::Warning);
    EXPECT_EQ(app->MainFrame(), nullptr);
    EXPECT_EQ(app->ExitInstance(), 1); // nothing was recorded: not a success for a script
}

struct StartFailure {
    const char* name;
    TestBehaviour::Start start;
    std::wstring shown;
};

class CLatticeAppStartFailure : public CLatticeAppTest,
                                public ::testing::WithParamInterface<StartFailure> {};

TEST_P(CLatticeAppStartFailure, ShowsAnErrorAndOpensNoWindow) {
    TestBehaviour behaviour;
    behaviour.start = GetParam().start;
    behaviour.thrownText = L"Custom failure text";
    auto app = MakeApp(behaviour);
    AnswerDialog(true);
    EXPECT_FALSE(app->InitInstance());
    ASSERT_EQ(messages.All().size(), 1u);
    EXPECT_EQ(messages.All()[0].text, GetParam().shown);
    EXPECT_EQ(messages.All()[0].icon, MessageIcon::Error);
    EXPECT_EQ(app->MainFrame(), nullptr);
    EXPECT_EQ(app->ExitInstance(), 1);
    app.reset();
    EXPECT_EQ(log->Events(),
              (std::vector<std::string>{"create unit", "destroyed unit", "factory destroyed"}));
}

INSTANTIATE_TEST_SUITE_P(
    Throws, CLatticeAppStartFailure,
    ::testing::Values(
        StartFailure{"WideString", TestBehaviour::Start::ThrowsWideString, L"Custom failure text"},
        StartFailure{"RuntimeError", TestBehaviour::Start::ThrowsRuntimeError, cannotStartText},
        StartFailure{"LogicError", TestBehaviour::Start::ThrowsLogicError, cannotStartText},
        // The device layer's exception shows its own message text.
        StartFailure{"PnpException", TestBehaviour::Start::ThrowsPnpException,
                     L"A device attached to the system is not functioning UsbError=0xC0000004"}),
    [](const ::testing::TestParamInfo<StartFailure>& info) { return info.param.name; });

TEST_F(CLatticeAppTest, FailingFpgaStepOfAMeridianB6ShowsTheDeviceErrorAndEndsWithExitCodeOne) {
    // A simulated USB Meridian B6 without its FPGA image: the start loads it and reading the
    // FPGA tag (request 242) fails on the device.
    auto lab = std::make_shared<sim::DeviceLab>();
    lab->Install();
    const auto unit = sim::PlugUnitOption(*lab, "meridian-b6:serial=B6-0001,fpga=none");
    unit->FailRequest(242, 1, 31, 0xC0000004);
    {
        CLatticeApp app;
        app.SetPresenter(messages);
        EXPECT_FALSE(app.InitInstance(SelectLine(0)));
        EXPECT_EQ(app.analyzer.pointer->GetProductName(), L"USB Meridian B6");
        ASSERT_EQ(messages.All().size(), 1u);
        EXPECT_EQ(messages.All()[0].text,
                  L"A device attached to the system is not functioning UsbError=0xC0000004");
        EXPECT_EQ(messages.All()[0].icon, MessageIcon::Error);
        EXPECT_EQ(app.MainFrame(), nullptr);
        EXPECT_EQ(app.ExitInstance(), 1);
    }
    platform::SetDeviceDriver(nullptr);
}

TEST_F(CLatticeAppTest, ExitStopsTheRecordingBeforeTheAnalyzerIsDestroyed) {
    auto app = MakeApp({});
    ASSERT_TRUE(app->InitInstance(SelectLine(0)));
    app->MainFrame()->close();
    EXPECT_EQ(app->ExitInstance(), 0);
    EXPECT_EQ(log->Events(), (std::vector<std::string>{"create unit", "start unit", "stop unit"}));
    app.reset();
    // Destruction: the analyzer's last reference goes first, then the registry's factories.
    EXPECT_EQ(log->Events(), (std::vector<std::string>{"create unit", "start unit", "stop unit",
                                                       "destroyed unit", "factory destroyed"}));
}

TEST_F(CLatticeAppTest, ReportFromTheRecordingThreadIsShownByTheGuiThread) {
    TestBehaviour behaviour;
    behaviour.reportsFromThread = true;
    behaviour.reportedCode = 3;
    behaviour.reportedDetail = L"The device is not connected.";
    auto app = MakeApp(behaviour);
    ASSERT_TRUE(app->InitInstance(SelectLine(0)));

    // The recording thread waits until the GUI thread has shown (and dismissed) the box.
    for (int i = 0; i < 250 && log->Events().back() != "report returned"; ++i) {
        QTest::qWait(20);
    }
    ASSERT_EQ(messages.All().size(), 1u);
    EXPECT_EQ(messages.All()[0].text,
              L"A fatal error occured with the analyzer (The device is not connected.)");
    EXPECT_EQ(messages.All()[0].icon, MessageIcon::Error);
    EXPECT_EQ(log->Events().back(), "report returned");
    app->ExitInstance();
}

TEST_F(CLatticeAppTest, ExitReleasesAReportThatIsStillWaiting) {
    TestBehaviour behaviour;
    behaviour.reportsFromThread = true;
    behaviour.reportedCode = 1;
    auto app = MakeApp(behaviour);
    ASSERT_TRUE(app->InitInstance(SelectLine(0)));
    // No event loop runs: the report waits for a box that the GUI thread never shows.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(log->Events().back(), "start unit");

    // Stopping joins the recording thread; it can only end because exit released the report.
    EXPECT_EQ(app->ExitInstance(), 0);
    EXPECT_EQ(log->Events(), (std::vector<std::string>{"create unit", "start unit",
                                                       "report returned", "stop unit"}));
    QTest::qWait(50); // a box posted before the exit is not shown afterwards either
    EXPECT_TRUE(messages.All().empty());
}

// A message box that stays open, running its own event loop, until something ends the loops.
class OpenBoxPresenter : public IMessagePresenter {
public:
    void Show(const std::wstring&, MessageIcon) override {
        ++opened;
        QEventLoop box;
        box.exec();
    }
    int opened = 0;
};

TEST_F(CLatticeAppTest, ClosingTheMainWindowEndsTheProgramWhileABoxIsOpen) {
    TestBehaviour behaviour;
    behaviour.reportsFromThread = true;
    behaviour.reportedCode = 2;
    auto app = MakeApp(behaviour);
    OpenBoxPresenter box;
    app->SetPresenter(box);
    ASSERT_TRUE(app->InitInstance(SelectLine(0)));

    CMainFrame* frame = app->MainFrame();
    QTimer::singleShot(300, frame, [frame] { frame->close(); });
    // Returns 0 only if closing the window ended every loop, the box's included; the guard
    // ends a run that would otherwise hang.
    QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(box.opened, 1);
    EXPECT_EQ(app->ExitInstance(), 0);
    EXPECT_EQ(log->Events(), (std::vector<std::string>{"create unit", "start unit",
                                                       "report returned", "stop unit"}));
}

// The first visible Qt message box, or null.
QMessageBox* VisibleMessageBox() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

TEST_F(CLatticeAppTest, StatusBoxOverTheMainWindowLeavesItsCloseButtonWorking) {
    TestBehaviour behaviour;
    behaviour.reportsFromThread = true;
    behaviour.reportedCode = 2;
    auto app = MakeApp(behaviour);
    QtMessagePresenter boxes; // real message boxes
    app->SetPresenter(boxes);
    ASSERT_TRUE(app->InitInstance(SelectLine(0)));
    CMainFrame* frame = app->MainFrame();

    bool boxSeen = false;
    bool windowBlocked = true;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QMessageBox* box = VisibleMessageBox(); box != nullptr && !boxSeen) {
            boxSeen = true;
            // A modal box would block the window, and the window system's close request with
            // it: the close button would do nothing.
            windowBlocked = QGuiApplication::modalWindow() != nullptr ||
                            QApplication::activeModalWidget() != nullptr;
            frame->close();
        }
    });
    poll.start(10);
    QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(boxSeen);
    EXPECT_FALSE(windowBlocked);
    EXPECT_EQ(VisibleMessageBox(), nullptr); // closing the window closed the box
    EXPECT_EQ(app->ExitInstance(), 0);
    EXPECT_EQ(log->Events(), (std::vector<std::string>{"create unit", "start unit",
                                                       "report returned", "stop unit"}));
}

// A modal box that stays open until something closes it.
class ModalBoxPresenter : public IMessagePresenter {
public:
    void Show(const std::wstring&, MessageIcon) override {
        ++opened;
        QDialog box;
        box.setModal(true);
        box.exec();
    }
    int opened = 0;
};

TEST_F(CLatticeAppTest, QuitTimeEndsAScriptedRunEvenWhileABoxBeforeTheMainWindowIsOpen) {
    // The analyzer warns from within StartRecording, before any main window exists, and the
    // headless run has no user to close the box.
    TestBehaviour behaviour;
    behaviour.reportsDuringStart = true;
    behaviour.reportedCode = 7;
    behaviour.reportedDetail = L"Analyzer is not connected on a high speed USB link.";
    auto app = MakeApp(behaviour);
    ModalBoxPresenter box;
    app->SetPresenter(box);
    CommandLine options = SelectLine(0);
    options.quitAfterSeconds = 0.2;

    // The guard stands in for the missing user, so a failing run does not hang.
    QObject guardContext;
    bool guardFired = false;
    QTimer::singleShot(10000, &guardContext, [&guardFired] {
        guardFired = true;
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modal->close();
        }
        QCoreApplication::exit(1);
    });
    ASSERT_TRUE(app->InitInstance(options));
    EXPECT_EQ(box.opened, 1);
    EXPECT_FALSE(guardFired);
    // The time has passed: the main window closes as soon as the event loop runs.
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(guardFired);
    EXPECT_EQ(app->ExitInstance(), 0);
    EXPECT_EQ(log->Events(), (std::vector<std::string>{"create unit", "start unit",
                                                       "start report returned", "stop unit"}));
}

} // namespace

#include "capture/CaptureFileReader.h"
#include "tests/capture/CaptureBytes.h"

#include <QStatusBar>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// A full-speed pcap: a SOF, then an IN with 64 data bytes and its ACK, every millisecond for
// 50 ms.
std::string WriteFullSpeedCapture(const std::string& name) {
    capture::test::Bytes b = capture::test::PcapHeader(294);
    std::vector<std::uint8_t> data = {0xC3};
    data.resize(67, 0x00);
    for (std::uint32_t ms = 0; ms < 50; ++ms) {
        const std::uint32_t ns = ms * 1'000'000u;
        capture::test::PcapRecord(b, 7, ns, {0xA5, static_cast<std::uint8_t>(ms), 0x00});
        capture::test::PcapRecord(b, 7, ns + 10'000, {0x69, 0x01, 0x10});
        capture::test::PcapRecord(b, 7, ns + 13'000, data);
        capture::test::PcapRecord(b, 7, ns + 60'000, {0xD2});
    }
    const std::string path =
        (std::filesystem::temp_directory_path() / ("lattice-app-" + name)).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.Data().data()),
               static_cast<std::streamsize>(b.Size()));
    return path;
}

bool ViewShowsIn(CLatticeApp& app) {
    std::array<std::uint8_t, UsbFrameDecomposer::CellCount> in{};
    std::array<std::uint8_t, UsbFrameDecomposer::CellCount> out{};
    std::array<std::uint8_t, UsbFrameDecomposer::CellCount> nak{};
    for (int i = 0; i < 250; ++i) {
        app.decomposer.CopyCells(in.data(), out.data(), nak.data());
        if (std::any_of(in.begin(), in.end(), [](std::uint8_t v) { return v > 0; })) {
            return true;
        }
        QTest::qWait(20);
    }
    return false;
}

// File, Open Capture... while a recording thread waits for its status box: the wait is let
// go, the recording stopped, and the file replayed into the same view.
TEST_F(CLatticeAppTest, OpenCaptureStopsTheRecordingAndReplaysTheFile) {
    TestBehaviour behaviour;
    behaviour.reportsFromThread = true;
    behaviour.reportedCode = 1;
    auto app = MakeApp(behaviour);
    ASSERT_TRUE(app->InitInstance(SelectLine(0)));
    std::this_thread::sleep_for(50ms); // the report now waits for a box no loop shows

    const std::string path = WriteFullSpeedCapture("open.pcap");
    ASSERT_TRUE(app->OpenCapture(path));
    EXPECT_EQ(log->Events(),
              (std::vector<std::string>{"create unit", "start unit", "report returned", "stop unit",
                                        "destroyed unit"}));
    ASSERT_NE(app->Replay(), nullptr);
    EXPECT_EQ(app->analyzer.pointer, app->Replay());
    EXPECT_EQ(app->MainFrame()->windowTitle(), "lattice-app-open.pcap - Lattice");
    EXPECT_TRUE(ViewShowsIn(*app));
    EXPECT_EQ(app->ExitInstance(), 0);
    EXPECT_TRUE(messages.All().empty());
    std::remove(path.c_str());
}

TEST_F(CLatticeAppTest, OpenCaptureOfAFileThatCannotBePlayedKeepsTheRecording) {
    auto app = MakeApp({});
    ASSERT_TRUE(app->InitInstance(SelectLine(0)));
    const std::string missing = "/nonexistent/folder/trace.pcap";
    EXPECT_FALSE(app->OpenCapture(missing));
    ASSERT_EQ(messages.All().size(), 1u);
    const std::wstring text = messages.All()[0].text;
    EXPECT_NE(text.find(L"Unable to open the capture file."), std::wstring::npos);
    EXPECT_NE(text.find(L"/nonexistent/folder/trace.pcap"), std::wstring::npos);
    EXPECT_NE(text.find(L"No such file or directory"), std::wstring::npos);
    EXPECT_EQ(messages.All()[0].icon, MessageIcon::Error);
    EXPECT_EQ(app->Replay(), nullptr);
    EXPECT_EQ(log->Events(), (std::vector<std::string>{"create unit", "start unit"}));
    EXPECT_EQ(app->MainFrame()->windowTitle(), "Lattice");
    EXPECT_EQ(app->ExitInstance(), 0);
}

TEST_F(CLatticeAppTest, OpenAtStartReplaysInsteadOfTheDialog) {
    const std::string path = WriteFullSpeedCapture("start.pcap");
    auto app = MakeApp({});
    CommandLine options;
    options.openPath = path;
    options.replaySpeed = capture::ReplayOptions::AsFastAsPossible;
    ASSERT_TRUE(app->InitInstance(options));
    EXPECT_TRUE(log->Events().empty()); // no analyzer of the list was created
    ASSERT_NE(app->Replay(), nullptr);
    EXPECT_TRUE(ViewShowsIn(*app));
    // At its end the last picture is held and the message pane says so.
    for (int i = 0; i < 100 && !app->MainFrame()->View().IsFrozen(); ++i) {
        QTest::qWait(20);
    }
    EXPECT_TRUE(app->MainFrame()->View().IsFrozen());
    EXPECT_TRUE(app->MainFrame()->statusBar()->currentMessage().startsWith(
        "End of lattice-app-start.pcap"));
    EXPECT_EQ(app->ExitInstance(), 0);
    std::remove(path.c_str());

    auto failing = MakeApp({});
    options.openPath = "/nonexistent/trace.pcap";
    EXPECT_FALSE(failing->InitInstance(options));
    EXPECT_EQ(failing->ExitInstance(), 1);
    EXPECT_EQ(messages.All().size(), 1u);
}

} // namespace
