#include "app/CLatticeApp.h"

#include "app/CMainFrame.h"
#include "app/ProgramIcon.h"
#include "app/ScriptedRun.h"
#include "app/StatusMessage.h"
#include "app/SystemAnalyzers.h"
#include "app/UsbAnalyzerSelectionDialog.h"
#include "hw/common/CPnpException.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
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

void CLatticeApp::AnalyzerReference::Reset(usbdk::IUsbAnalyzer* next) {
    if (pointer != nullptr) {
        pointer->Release();
    }
    pointer = next;
}

std::vector<usbdk::IUsbAnalyzerFactory*> CLatticeApp::CreateSystemFactories() {
    return ::CreateSystemFactories();
}

CLatticeApp::CLatticeApp() : CLatticeApp(CreateSystemFactories()) {}

CLatticeApp::CLatticeApp(const std::vector<usbdk::IUsbAnalyzerFactory*>& factories) {
    for (usbdk::IUsbAnalyzerFactory* factory : factories) {
        RegisterFactory(factory);
    }
    theApplication = this;
}

CLatticeApp::~CLatticeApp() {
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

    if (options.quitAfterSeconds) {
        quitTimer = std::make_unique<QTimer>();
        quitTimer->setInterval(static_cast<int>(std::lround(*options.quitAfterSeconds * 1000.0)));
        QObject::connect(quitTimer.get(), &QTimer::timeout, [this] { OnQuitTime(); });
        quitTimer->start();
    }

    relay = std::make_unique<StatusReportRelay>(*presenter, [](std::function<void()> call) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call),
                                  Qt::QueuedConnection);
    });

    {
        UsbAnalyzerSelectionDialog dialog(&registry);
        if (options.analyzer) {
            dialog.OnInitDialog();
            if (*options.analyzer >= dialog.LineCount()) {
                PrintError(L"--analyzer " + std::to_wstring(*options.analyzer) +
                           L": there is no such line; the analyzer list has " +
                           std::to_wstring(dialog.LineCount()) + L" line(s)");
                exitCode = 2;
                return false;
            }
            dialog.SelectLine(*options.analyzer);
        } else if (dialog.exec() != QDialog::Accepted) {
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

    sinkChain.Add(&decomposer);
    try {
        analyzer.pointer->StartRecording(&sinkChain, &CLatticeApp::ReportStatus, nullptr);
    } catch (const std::wstring& text) {
        presenter->Show(text, MessageIcon::Error);
        exitCode = 1;
        return false;
    } catch (const wchar_t* text) {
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

    mainFrame = std::make_unique<CMainFrame>(decomposer);
    mainFrame->setWindowIcon(ProgramIcon::Create());
    scriptedRun = new ScriptedRun(*mainFrame, options); // owned by the main frame
    mainFrame->show();
    if (quitTimePassed) {
        // Closed from the event loop: closing ends that loop, which is not running yet.
        quitTimer->stop();
        QTimer::singleShot(0, mainFrame.get(), [frame = mainFrame.get()] { frame->close(); });
    }
    return true;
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
        relay->ReleaseAll();
    }
    if (mainFrame) {
        screenshotFailed = scriptedRun != nullptr && !scriptedRun->Succeeded();
        scriptedRun = nullptr;
        mainFrame.reset();
    }
    if (analyzer.pointer != nullptr) {
        analyzer.pointer->StopRecording();
    }
    if (screenshotFailed && exitCode == 0) {
        exitCode = 1;
    }
    return exitCode;
}

void CLatticeApp::ReportStatus(usbdk::AnalyzerStatus code, void* /*context*/,
                               const wchar_t* detail) {
    const StatusMessage message = StatusMessage::Compose(static_cast<std::int32_t>(code), detail);
    CLatticeApp* app = theApplication;
    if (app == nullptr || !app->relay || !app->relay->Report(message)) {
        // Not shown (the application is exiting): keep the report visible on the console.
        PrintError(message.text);
    }
}
