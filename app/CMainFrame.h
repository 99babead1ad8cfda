#pragma once

#include <QMainWindow>

class CChildView;
class DeviceFilterSink;
class QAction;
class QLabel;
class UsbFrameDecomposer;

// The main window: menu (File: Open Capture..., Save Recording As..., Save Picture..., Exit; View:
// Freeze, Legend; Help: About Lattice...), the frame composition view as its client and a status
// bar with the message pane (which also shows the view's readout), the Frozen pane and the CAP, NUM
// and SCRL indicators.
class CMainFrame : public QMainWindow {
public:
    // With a device filter (the sink in front of the decomposer) the View menu also offers
    // Show Device... and Show All Devices, and the title names the device shown.
    explicit CMainFrame(UsbFrameDecomposer& decomposer, DeviceFilterSink* deviceFilter = nullptr);

    CChildView& View() { return *view; }
    // The window title; the device shown alone, if any, follows it in parentheses.
    void SetTitle(const QString& title);
    // File, Open Capture... (Ctrl+O); the application connects it.
    QAction* OpenCaptureAction() { return openCapture; }
    // File, Save Recording As... (Ctrl+S), "Stop Saving" while a file is saved; the application
    // connects it.
    QAction* SaveRecordingAction() { return saveRecording; }
    // Freezes or thaws the picture as View, Freeze does (the end of a replayed file keeps its
    // picture).
    void HoldPicture(bool hold);

    // Saves the window as shown to a PNG file, as --screenshot does; empty on success, else
    // the reason.
    QString SavePicture(const QString& path);

protected:
    void focusInEvent(QFocusEvent* event) override;
    // Closing the main window ends the program, even while a status box is open: the boxes
    // over the main window do not block it, and ending the program closes them.
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateMenus();
    void CreateStatusBar();
    QLabel* AddIndicator(const QString& text);
    void SetFrozen(bool frozen);
    void SetLegendVisible(bool visible);
    // Asks for a file name and saves the picture there; a failure is shown in a box.
    void AskAndSavePicture();
    void AskAndShowDevice();
    void ShowAllDevices();
    // The title and the Show All Devices item follow the device filter.
    void ShowFilterState();

    CChildView* view;
    DeviceFilterSink* deviceFilter;
    QAction* showAllDevices = nullptr;
    QString title = QStringLiteral("Lattice");
    QLabel* messagePane = nullptr;
    QLabel* frozenPane = nullptr;
    QAction* openCapture = nullptr;
    QAction* saveRecording = nullptr;
    QAction* freeze = nullptr;
};
