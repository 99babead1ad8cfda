#pragma once

#include <QMainWindow>

class CChildView;
class QLabel;
class UsbFrameDecomposer;

// The main window: menu (File: Exit; Help: About Lattice...), the frame composition view as
// its client and a status bar with the message pane and the CAP, NUM and SCRL indicators.
class CMainFrame : public QMainWindow {
public:
    explicit CMainFrame(UsbFrameDecomposer& decomposer);

    CChildView& View() { return *view; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    // Closing the main window ends the program, even while a status box is open: the boxes
    // over the main window do not block it, and ending the program closes them.
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateMenus();
    void CreateStatusBar();
    QLabel* AddIndicator(const QString& text);

    CChildView* view;
};
