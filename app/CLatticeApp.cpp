/*
 * Takes the program from the choice of an analyzer to its exit code. InitInstance gets a replay, a
 * scripted line or the dialog's choice, fills the sink chain, starts recording and then opens the
 * main window; ExitInstance takes this down again, letting go of waiting reports before it stops
 * the recording. What is recorded reaches the saver and, through the device filter, the decomposer
 * that the window paints from. Analyzers report through the static ReportStatus, which finds the
 * object by a file-level pointer. OpenCapture swaps in a replay while the chain and the window
 * stay.
 */
#include "app/CLatticeApp.h"

#include "app/CChildView.h"
#include "app/CMainFrame.h"
#include "app/ProgramIcon.h"
#include "app/ReplayStatusPane.h"
#include "app/SavingStatusPane.h"
#include "app/ScriptedRun.h"
#include "app/StatusMessage.h"
#include "app/SystemAnalyzers.h"
#include "app/UsbAnalyzerSelectionDialog.h"
#include "hw/common/CPnpException.h"
#include "platform/TextEncoding.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMetaObject>
#include <QStatusBar>
#include <QString>
#include <QTimer>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>

namespace {

// The one application object; ReportStatus reaches it through here (its context is unused).
CLatticeApp* theApplication = nullptr;

void PrintError(const std::wstring& text) {
    std::fprintf(stderr, "lattice: %s\n", QString::fromStdWString(text).toLocal8Bit().constData());
}

} // namespace

// Takes over the reference that next already carries and adds none. The old reference is released
// first, so passing the held pointer again needs a second reference. Null just empties the holder.
void CLatticeApp::AnalyzerReference::Reset(usbdk::IUsbAnalyzer* next) {
    if (pointer != nullptr) {
        pointer->Release();
    }
    pointer = next;
}

std::vector<usbdk::IUsbAnalyzerFactory*> CLatticeApp::CreateSystemFactories() {
    // The leading :: picks the free function; without it this member would call itself without
    // end.
    return ::CreateSystemFactories();
}

CLatticeApp::CLatticeApp() : CLatticeApp(CreateSystemFactories()) {}

CLatticeApp::CLatticeApp(const std::vector<usbdk::IUsbAnalyzerFactory*>& factories) {
    for (usbdk::IUsbAnalyzerFactory* factory : factories) {
        RegisterFactory(factory);
    }
    // The last object built receives the reports; until this is set, ReportStatus prints to
    // stderr.
    theApplication = this;
}

CLatticeApp::~CLatticeApp() {
    // Clears the pointer only if no later object has taken it over. The members are destroyed
    // after this body, so a report made while the analyzer is released is printed instead of
    // reaching for the relay.
    if (theApplication == this) {
        theApplication = nullptr;
    }
}

void CLatticeApp::RegisterFactory(usbdk::IUsbAnalyzerFactory* factory) {
    ::RegisterFactory(registry, factory);
}

bool CLatticeApp::InitInstance(const CommandLine& options) {
    // The settings key of the system; nothing is stored under it.
    QCoreApplication::setOrganizationName(QStringLiteral("Quillon"));
    QCoreApplication::setApplicationName(QStringLiteral("Lattice"));
    QApplication::setWindowIcon(ProgramIcon::Create());

    headless = options.quitAfterSeconds.has_value();
    if (options.replaySpeed) {
        replayOptions.speedFactor = *options.replaySpeed;
    }
    replayOptions.loop = options.loop;
    replayOptions.speed = options.speed;

    // Started before any dialog or box can open, because their own event loops let it fire while
    // InitInstance is still waiting. The timer repeats, which OnQuitTime relies on; 1.5 seconds
    // becomes 1500 ms.
    if (options.quitAfterSeconds) {
        quitTimer = std::make_unique<QTimer>();
        quitTimer->setInterval(static_cast<int>(std::lround(*options.quitAfterSeconds * 1000.0)));
        QObject::connect(quitTimer.get(), &QTimer::timeout, [this] { OnQuitTime(); });
        quitTimer->start();
    }

    // Calls are queued to the application object, so a box opens on the GUI thread even when a
    // recording thread reports. The presenter is picked here, so a later SetPresenter would not
    // change it for the relay.
    relay = std::make_unique<StatusReportRelay>(*presenter, [](std::function<void()> call) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call),
                                  Qt::QueuedConnection);
    });

    if (!options.openPath.empty()) {
        // A file to replay instead of the dialog; it has no line in the list.
        replay = CreateReplay(options.openPath);
        if (replay == nullptr) {
            exitCode = 1;
            return false;
        }
        // The holder takes the one reference CreateReplay returned; replay remains a plain pointer
        // beside it.
        analyzer.Reset(replay);
    } else {
        UsbAnalyzerSelectionDialog dialog(&registry);
        if (options.analyzer) {
            // The dialog is never run in this branch, so its list is filled by hand before the
            // lines are counted.
            dialog.OnInitDialog();
            // Lines count from 0: with 3 lines, 2 is the last valid number and 3 ends the program
            // with exit code 2.
            if (*options.analyzer >= dialog.LineCount()) {
                PrintError(L"--analyzer " + std::to_wstring(*options.analyzer) +
                           L": there is no such line; the analyzer list has " +
                           std::to_wstring(dialog.LineCount()) + L" line(s)");
                exitCode = 2;
                return false;
            }
            dialog.SelectLine(*options.analyzer);
        } else if (dialog.exec() != QDialog::Accepted) {
            // Cancelling is no failure: exitCode stays 0.
            return false;
        }
        analyzer.Reset(dialog.CreateSelectedAnalyzer());
    }

    if (analyzer.pointer == nullptr) {
        presenter->Show(L"No analyzer found!\nPlease connect your analyzer and restart this "
                        L"software.",
                        MessageIcon::Warning);
        exitCode = 1;
        return false;
    }

    // The saver comes before the filter, so a saved file holds every device even when the picture
    // is limited to one. The filter is set before recording starts, so it applies from the first
    // element.
    sinkChain.Add(&saver);
    deviceFilter.SetFilter(options.device);
    sinkChain.Add(&deviceFilter);
    sinkChain.Add(&decomposer);
    // Saving begins before StartRecording so that the file has the recording from its start. A
    // failure here is reported, but the recording still starts.
    if (!options.savePath.empty()) {
        std::string error;
        if (!saver.StartSaving(options.savePath, error)) {
            ShowSaveFailure(error);
        }
    }
    // The types thrown here share no common base, so each has its own handler. All of them show a
    // text, set exit code 1 and return before a main window is made.
    try {
        analyzer.pointer->StartRecording(&sinkChain, &CLatticeApp::ReportStatus, nullptr);
    } catch (const std::wstring& text) {
        presenter->Show(text, MessageIcon::Error);
        exitCode = 1;
        return false;
    } catch (const wchar_t* text) {
        // A thrown null pointer is shown as an empty text.
        presenter->Show(text != nullptr ? text : L"", MessageIcon::Error);
        exitCode = 1;
        return false;
    } catch (const std::exception&) {
        presenter->Show(L"Unable to start recording on this analyzer.\nPlease disconnect and "
                        L"reconnect it and try again.",
                        MessageIcon::Error);
        exitCode = 1;
        return false;
    } catch (const CPnpException& failure) {
        // A device-layer failure that a hardware analyzer lets out of its start (family C's
        // FPGA step): not a std::exception, and it must not end the program uncaught.
        presenter->Show(failure.GetMessageText(), MessageIcon::Error);
        exitCode = 1;
        return false;
    }

    mainFrame = std::make_unique<CMainFrame>(decomposer, &deviceFilter);
    mainFrame->setWindowIcon(ProgramIcon::Create());
    QObject::connect(mainFrame->OpenCaptureAction(), &QAction::triggered, mainFrame.get(),
                     [this] { ChooseCapture(); });
    QObject::connect(mainFrame->SaveRecordingAction(), &QAction::triggered, mainFrame.get(),
                     [this] { ToggleSaving(); });
    savingPane = new SavingStatusPane(saver, mainFrame->SaveRecordingAction());
    mainFrame->statusBar()->addPermanentWidget(savingPane);
    savingPane->Renew(); // shown only while saving
    if (replay != nullptr) {
        ShowReplay();
    }
    scriptedRun = new ScriptedRun(*mainFrame, options); // owned by the main frame
    mainFrame->show();
    // OnQuitTime may have run already, inside the event loop of a dialog or box opened above. It
    // found no window then, so the close is made up for here.
    if (quitTimePassed) {
        // Closed from the event loop: closing ends that loop, which is not running yet.
        quitTimer->stop();
        QTimer::singleShot(0, mainFrame.get(), [frame = mainFrame.get()] { frame->close(); });
    }
    return true;
}

capture::ReplayAnalyzer* CLatticeApp::CreateReplay(const std::string& path) {
    try {
        // The new replay is built without touching the current recording, so a failure leaves that
        // one running.
        return capture::ReplayAnalyzer::Create(path, replayOptions);
    } catch (const capture::CaptureFileError& error) {
        presenter->Show(L"Unable to open the capture file.\n" + platform::FromUtf8(error.what()),
                        MessageIcon::Error);
    } catch (const std::exception& error) {
        // The path is added here because the text of a general exception need not name the file.
        presenter->Show(L"Unable to open the capture file.\n" + platform::FromUtf8(path) + L": " +
                            platform::FromUtf8(error.what()),
                        MessageIcon::Error);
    }
    return nullptr;
}

bool CLatticeApp::OpenCapture(const std::string& path) {
    // Made before the old recording is stopped; once StopRecording has run there is no way back to
    // it.
    capture::ReplayAnalyzer* next = CreateReplay(path);
    if (next == nullptr) {
        return false; // the current recording goes on
    }
    // A recording thread waiting for its box to be closed must not hold up its stop.
    if (relay) {
        relay->ReleaseWaiting();
    }
    // An analyzer already held means that InitInstance has filled the chain. Adding the sinks
    // again would feed them twice, so they are added only when there was none.
    if (analyzer.pointer != nullptr) {
        analyzer.pointer->StopRecording();
    } else {
        sinkChain.Add(&saver);
        sinkChain.Add(&deviceFilter);
        sinkChain.Add(&decomposer);
    }
    // Moved on before Reset releases the old analyzer, so replay never points at a released one.
    // The status pane and the view read this member at each call and follow the new file from
    // here.
    replay = next;
    analyzer.Reset(next);
    try {
        analyzer.pointer->StartRecording(&sinkChain, &CLatticeApp::ReportStatus, nullptr);
    } catch (const std::exception& error) {
        presenter->Show(L"Unable to open the capture file.\n" + platform::FromUtf8(error.what()),
                        MessageIcon::Error);
        return false;
    }
    if (mainFrame) {
        ShowReplay();
    }
    return true;
}

void CLatticeApp::ChooseCapture() {
    const QString chosen =
        QFileDialog::getOpenFileName(mainFrame.get(), QStringLiteral("Open Capture"), QString(),
                                     QStringLiteral("Captures (*.pcap *.pcapng);;All files (*)"));
    if (!chosen.isEmpty()) {
        // The result can be ignored, since a failure has already been shown in a box.
        OpenCapture(QFile::encodeName(chosen).toStdString());
    }
}

bool CLatticeApp::SaveRecording(const std::string& path) {
    std::string error;
    // The saver sits in the sink chain all the time, so saving can begin in the middle of a
    // recording without restarting the analyzer.
    if (!saver.StartSaving(path, error)) {
        ShowSaveFailure(error);
        return false;
    }
    return true;
}

void CLatticeApp::ShowSaveFailure(const std::string& error) {
    const std::wstring text =
        platform::FromUtf8(error) + L"\nThe recording goes on without saving.";
    if (headless) {
        // Nobody would close a box: the reason goes to stderr and the run ends with exit code 1.
        PrintError(text);
        exitCode = 1;
        return;
    }
    presenter->Show(text, MessageIcon::Error);
}

QString CLatticeApp::DefaultSaveName(const QDateTime& now) {
    // The quoted parts are taken literally; unquoted, some of their letters would be read as date
    // codes. At 14:05:09 the name ends in -140509.pcapng.
    return now.toString(QStringLiteral("'lattice-'yyyyMMdd-HHmmss'.pcapng'"));
}

void CLatticeApp::ToggleSaving() {
    if (saver.IsSaving()) {
        saver.StopSaving();
        return;
    }
    QFileDialog dialog(mainFrame.get(), QStringLiteral("Save Recording As"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QString pcapng = QStringLiteral("pcapng captures (*.pcapng)");
    const QString pcap = QStringLiteral("pcap captures (*.pcap)");
    dialog.setNameFilters({pcapng, pcap});
    dialog.setDefaultSuffix(QStringLiteral("pcapng"));
    // The default suffix is added to a name typed without one, so it has to follow the chosen
    // filter: "run" becomes run.pcap under the pcap filter and run.pcapng otherwise.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog, pcap](const QString& filter) {
                         dialog.setDefaultSuffix(filter == pcap ? QStringLiteral("pcap")
                                                                : QStringLiteral("pcapng"));
                     });
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.selectFile(DefaultSaveName(QDateTime::currentDateTime()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    SaveRecording(QFile::encodeName(dialog.selectedFiles().constFirst()).toStdString());
}

namespace {

QString FileNameOf(const std::string& path) {
    return QFileInfo(QFile::decodeName(path.c_str())).fileName();
}

} // namespace

// Runs for the first replay and again for each file opened later; replay and mainFrame must both
// be set.
void CLatticeApp::ShowReplay() {
    const QString name = FileNameOf(replay->Path());
    mainFrame->SetTitle(name + QStringLiteral(" - Lattice"));
    mainFrame->HoldPicture(false);
    // The pane and the connection are made once and serve later files too. A second connection
    // would run OnReplayEnded twice for one end.
    if (replayPane == nullptr) {
        replayPane = new ReplayStatusPane(
            [this] { return replay != nullptr ? replay->Position() : capture::ReplayPosition{}; });
        mainFrame->statusBar()->addPermanentWidget(replayPane);
        QObject::connect(&mainFrame->View(), &CChildView::RecordingEnded, mainFrame.get(),
                         [this] { OnReplayEnded(); });
    }
    replayPane->Renew();
    // Set again for each file, because the view drops the function once it has answered yes.
    mainFrame->View().SetRecordingEnded(
        [this] { return replay != nullptr && replay->Position().ended; });
    const QString verdict = ApproximateText();
    if (!verdict.isEmpty()) {
        mainFrame->statusBar()->showMessage(verdict);
        if (headless) {
            std::fprintf(stderr, "lattice: %s\n", verdict.toLocal8Bit().constData());
        }
    }
}

QString CLatticeApp::ApproximateText() const {
    const capture::TimestampVerdict& verdict = replay->Survey().timestamps;
    if (!verdict.approximate) {
        return {};
    }
    // Both places are filled in one arg call, so a file name that itself contains %2 is left as it
    // is.
    return QStringLiteral("The picture of %1 is approximate: %2")
        .arg(FileNameOf(replay->Path()), QString::fromStdString(verdict.reason));
}

void CLatticeApp::OnReplayEnded() {
    if (!mainFrame) {
        return;
    }
    // At the end of the file (or at damage, reported in a box) the last picture stays instead
    // of fading away; View, Freeze lets it go.
    mainFrame->HoldPicture(true);
    QString text = QStringLiteral("End of %1: its last picture is held (View, Freeze to let go)")
                       .arg(FileNameOf(replay->Path()));
    const QString verdict = ApproximateText();
    if (!verdict.isEmpty()) {
        text += QStringLiteral(". ") + verdict;
    }
    mainFrame->statusBar()->showMessage(text);
}

void CLatticeApp::OnQuitTime() {
    quitTimePassed = true;
    if (mainFrame) {
        quitTimer->stop();
        mainFrame->close();
        return;
    }
    // Before the main window: close what waits for the user now, and whatever opens later.
    quitTimer->setInterval(50);
    // The timer now fires every 50 ms and closes one modal window each time, so two nested boxes
    // take two rounds. A message box's text is printed first, as nobody may have read it.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            PrintError(box->text().toStdWString());
        }
        modal->close();
    }
}

int CLatticeApp::ExitInstance() {
    quitTimer.reset();
    if (relay) {
        // A recording thread may be waiting in ReportStatus for its box to be closed; it must be
        // let go before StopRecording, or the stop could wait for it forever.
        relay->ReleaseAll();
    }
    if (mainFrame) {
        // Asked while the frame still exists: the scripted run is its child and is destroyed with
        // it, so the pointers are cleared before the reset.
        screenshotFailed = scriptedRun != nullptr && !scriptedRun->Succeeded();
        scriptedRun = nullptr;
        savingPane = nullptr;
        mainFrame.reset();
    }
    // Also reached when InitInstance failed after choosing an analyzer. Only the recording ends
    // here; the reference is held until the object is destroyed.
    if (analyzer.pointer != nullptr) {
        analyzer.pointer->StopRecording();
    }
    // A scripted run of a damaged file fails, and says why, though its box was shown.
    if (headless && replay != nullptr && !replay->Fault().empty()) {
        PrintError(platform::FromUtf8(replay->Fault()));
        // The first failure keeps its code, so a 2 is not turned into a 1; the screenshot check
        // below does the same.
        if (exitCode == 0) {
            exitCode = 1;
        }
    }
    if (screenshotFailed && exitCode == 0) {
        exitCode = 1;
    }
    return exitCode;
}

void CLatticeApp::ReportStatus(usbdk::AnalyzerStatus code, void* /*context*/,
                               const wchar_t* detail) {
    // Composed before the checks, because the console fallback needs the text as well.
    const StatusMessage message = StatusMessage::Compose(static_cast<std::int32_t>(code), detail);
    CLatticeApp* app = theApplication;
    // Printing covers three cases: no application object, a report before InitInstance has made
    // the relay, and a relay that no longer accepts reports.
    if (app == nullptr || !app->relay || !app->relay->Report(message)) {
        // Not shown (the application is exiting): keep the report visible on the console.
        PrintError(message.text);
    }
}
