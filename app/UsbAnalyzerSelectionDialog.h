#pragma once

#include "usbdk/AnalyzerDescription.h"
#include "usbdk/AnalyzerRegistry.h"
#include "usbdk/IUsbAnalyzer.h"

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;

// "Available analyzers": lists every analyzer the registered factories find, one line per
// description in enumeration order, lets the user rescan and, once confirmed, creates the
// analyzer of the selected line through the registry. Run modally before any other window.
class UsbAnalyzerSelectionDialog : public QDialog {
public:
    explicit UsbAnalyzerSelectionDialog(usbdk::AnalyzerRegistry* registry,
                                        QWidget* parent = nullptr);

    // The dialog's initialisation: runs when the dialog opens (or directly for a scripted run).
    void OnInitDialog();
    // Enumerates again, rebuilds the list and selects line 0.
    void Rescan();
    // After the dialog has ended: the analyzer of the selected line (count 1), or null.
    usbdk::IUsbAnalyzer* CreateSelectedAnalyzer();

    // Vendor, product and serial as one line: "vendor product (serial)", each part only when
    // not empty.
    static std::wstring LineText(const usbdk::AnalyzerDescription& description);

    std::int32_t Selection() const { return selection; }
    int LineCount() const;
    // Selects a line as a click would; -1 clears the selection.
    void SelectLine(int line);

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::int32_t selection = 0;
    QListWidget* listBox;
    std::vector<usbdk::AnalyzerDescription> descriptions;
    usbdk::AnalyzerRegistry* registry;
    bool initialised = false;
};
