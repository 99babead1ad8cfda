#pragma once

#include <QMainWindow>

class CChildView;
class QAction;
class QLabel;
class UsbFrameDecomposer;

// The main window: menu (File: Open Capture..., Save Picture..., Exit; View: Freeze, Legend;
// Help: About Lattice...), the frame composition view as its client and a status bar with the
// message pane (which also shows the view's readout), the Frozen pane and the CAP, NUM and SCRL
// indicators.
class CMainFrame : public QMainWindow {
public:
    explicit CMainFrame(UsbFrameDecomposer& decomposer);

    CChildView& View() { return *view; }
    // File, Open Capture... (Ctrl+O); the application connects it.
    QAction* OpenCaptureAction() { return openCapture; }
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

    CChildView* view;
    QLabel* messagePane = nullptr;
    QLabel* frozenPane = nullptr;
    QAction* openCapture = nullptr;
    QAction* freeze = nullptr;
};
