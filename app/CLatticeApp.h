#pragma once

#include "app/CommandLine.h"
#include "app/IMessagePresenter.h"
#include "app/QtMessagePresenter.h"
#include "app/RecordingSaver.h"
#include "app/StatusReportRelay.h"
#include "capture/ReplayAnalyzer.h"
#include "capture/ReplayOptions.h"
#include "decomposer/DeviceFilterSink.h"
#include "decomposer/UsbFrameDecomposer.h"
#include "usbdk/AnalyzerRegistry.h"
#include "usbdk/AnalyzerStatus.h"
#include "usbdk/IUsbAnalyzer.h"
#include "usbdk/IUsbAnalyzerFactory.h"
#include "usbdk/UsbElementSinkChain.h"

#include <memory>
#include <string>
#include <vector>

class CMainFrame;
class QString;
class QTimer;
class QDateTime;
class QString;
class ReplayStatusPane;
class SavingStatusPane;
class ScriptedRun;

// The application object: owns, for the whole run, the frame decomposer, the analyzer registry
// with its factories, the analyzer that records and the sink chain that feeds the decomposer.
// The program has exactly one, a global built before main() runs (main.cpp); main() creates
// the QApplication, then runs InitInstance, the event loop and ExitInstance.
class CLatticeApp {
public:
    // Registers the system's factories: family A, family B, family C, the simulated analyzer.
    CLatticeApp();
    // Registers the given factories (new objects, count 0) instead, in the given order.
    explicit CLatticeApp(const std::vector<usbdk::IUsbAnalyzerFactory*>& factories);
    ~CLatticeApp();

    CLatticeApp(const CLatticeApp&) = delete;
    CLatticeApp& operator=(const CLatticeApp&) = delete;

    // Selects the analyzer, starts recording and opens the main window. False ends the program
    // (after ExitInstance) without a main window.
    bool InitInstance(const CommandLine& options = {});
    // Releases every waiting status report, closes the main window and stops the recording.
    // Returns the program's exit code: 0 after a recording or a cancelled dialog, 1 when the
    // chosen analyzer could not record (or the screenshot was not saved, or a scripted replay
    // met damage in its file), 2 for a scripted line that does not exist.
    int ExitInstance();

    // The analyzers' status callback: shows the report in a message box and returns when the
    // user has closed it. The context is not used.
    static void ReportStatus(usbdk::AnalyzerStatus code, void* context, const wchar_t* detail);

    // File, Open Capture...: stops the current recording and replays the file (UTF-8 path). A
    // file that cannot be played is refused with a message box naming it and the reason, and
    // the current recording goes on. False when nothing new was started.
    bool OpenCapture(const std::string& path);
    // File, Save Recording As...: saves what is recorded from now on to the file (UTF-8 path). A
    // file that cannot be made is refused with a message box naming it and the reason, and the
    // recording goes on without saving. False when nothing is saved.
    bool SaveRecording(const std::string& path);
    RecordingSaver& Saver() { return saver; }
    // The status-bar pane of the saving; null without a main window.
    SavingStatusPane* SavingPane() { return savingPane; }
    // The file name the save dialog proposes: lattice-YYYYMMDD-HHMMSS.pcapng (local time).
    static QString DefaultSaveName(const QDateTime& now);

    // The replay that records now, or null when the analyzer is no replay.
    capture::ReplayAnalyzer* Replay() { return replay; }

    // Where message boxes go; a Qt message box unless replaced (before InitInstance).
    void SetPresenter(IMessagePresenter& messages) { presenter = &messages; }
    CMainFrame* MainFrame() { return mainFrame.get(); }

    // The system's factories in registration order, each a new object with count 0.
    static std::vector<usbdk::IUsbAnalyzerFactory*> CreateSystemFactories();

    // Holds one reference to the current analyzer; releasing it is part of destruction.
    struct AnalyzerReference {
        usbdk::IUsbAnalyzer* pointer = nullptr;
        ~AnalyzerReference() { Reset(nullptr); }
        void Reset(usbdk::IUsbAnalyzer* next);
    };

    // In this order, so destruction runs: the sink chain, the analyzer's last reference, the
    // registry (releasing the factories), the device filter, the saver, the decomposer. The
    // chain holds the saver (which saves every device), the device filter, the decomposer.
    UsbFrameDecomposer decomposer;
    RecordingSaver saver{&CLatticeApp::ReportStatus, nullptr};
    // In front of the decomposer in the sink chain: singles out one device when asked.
    DeviceFilterSink deviceFilter;
    usbdk::AnalyzerRegistry registry;
    AnalyzerReference analyzer;
    usbdk::UsbElementSinkChain sinkChain;

private:
    void RegisterFactory(usbdk::IUsbAnalyzerFactory* factory);
    // A replay of the file holding one reference, or null after a message box saying why not.
    capture::ReplayAnalyzer* CreateReplay(const std::string& path);
    // Names the replayed file in the title, shows its position and, once, the verdict on its
    // timestamps.
    void ShowReplay();
    // The one-line verdict that the replayed file's picture is approximate, or empty.
    QString ApproximateText() const;
    // The replay's recording thread has ended by itself: its last picture is held.
    void OnReplayEnded();
    void ChooseCapture();
    // File, Save Recording As... / Stop Saving.
    void ToggleSaving();
    // Shows (headless: prints) why a file cannot be saved to; the recording goes on.
    void ShowSaveFailure(const std::string& error);
    // The --quit-after time, counted from the start of InitInstance, has passed: closes the
    // main window, or, while there is none yet, every message box or dialog still open, so a
    // headless run never waits for a user who is not there.
    void OnQuitTime();

    QtMessagePresenter messageBoxes;
    IMessagePresenter* presenter = &messageBoxes;
    std::unique_ptr<StatusReportRelay> relay;
    std::unique_ptr<CMainFrame> mainFrame;
    ScriptedRun* scriptedRun = nullptr; // a child of the main frame
    capture::ReplayOptions replayOptions;
    capture::ReplayAnalyzer* replay = nullptr; // the analyzer when it is a replay (no reference)
    ReplayStatusPane* replayPane = nullptr;    // a child of the main frame's status bar
    SavingStatusPane* savingPane = nullptr;    // a child of the main frame's status bar
    bool headless = false;                     // --quit-after: messages also go to stderr
    std::unique_ptr<QTimer> quitTimer;
    bool quitTimePassed = false;
    bool screenshotFailed = false;
    int exitCode = 0;
};
